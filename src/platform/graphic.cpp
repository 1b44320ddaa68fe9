/*
 * Holds the base picture types and a process-wide registry of picture formats. Copying between
 * types is double-dispatched: Assign asks the source's AssignTo, which handles destinations it
 * knows and otherwise raises EConvertError naming both runtime classes. TGraphic reports changes
 * through OnChange and saves through ReplaceFile. TPicture holds one graphic, owned or shared, and
 * relays its change and progress events. The registry is a set of mutex-guarded lists mapping
 * extensions, class names and clipboard formats to factories, which Clone, LoadFromFile and
 * LoadFromClipboardFormat use to make fresh graphics.
 */
#include "platform/graphic.h"

#include <algorithm>
#include <cstdlib>
#include <cctype>
#include <cxxabi.h>
#include <map>
#include <mutex>
#include <typeinfo>

#include "platform/bitmap.h"
#include "platform/canvas.h"
#include "platform/file_replace.h"
#include "platform/icon_image.h"
#include "platform/jpeg_image.h"

TPersistent::~TPersistent() = default;

void TPersistent::Assign(const TPersistent& source) { source.AssignTo(*this); }

std::string TPersistent::ClassName() const
{
    const char* mangled = typeid(*this).name();
    int status = 0;
    // When demangling fails the mangled name is used as is; std::free accepts the null that a
    // failure returns.
    char* plain = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::string name = status == 0 && plain ? plain : mangled;
    std::free(plain);
    // Only the class's own name counts, as in the class library; namespaces are ours.
    const auto colon = name.rfind("::");
    // For "app::TBitmap", rfind finds "::" at 3 and the result is "TBitmap", the form that the
    // registry's class names use.
    return colon == std::string::npos ? name : name.substr(colon + 2);
}

void TPersistent::AssignTo(TPersistent& dest) const
{
    throw EConvertError("Cannot assign a " + ClassName() + " to a " + dest.ClassName());
}

void TGraphic::SetTransparent(bool value)
{
    // Setting the value it already has changes nothing and raises no OnChange, so listeners hear
    // only of real changes.
    if (value == transparent_)
        return;
    transparent_ = value;
    Changed();
}

void TGraphic::LoadFromFile(const std::string& fileName)
{
    TFileStream stream(fileName, fmOpenRead);
    LoadFromStream(stream);
}

void TGraphic::SaveToFile(const std::string& fileName) const
{
    // Goes through ReplaceFile, so a failed save leaves the earlier file as it was.
    ReplaceFile(fileName, [this](TStream& stream) { SaveToStream(stream); });
}

void TGraphic::LoadFromClipboardFormat(UINT, const std::vector<uint8_t>&)
{
    throw EInvalidGraphic("Unsupported clipboard format");
}

void TGraphic::SaveToClipboardFormat(UINT&, std::vector<uint8_t>&) const
{
    throw EInvalidGraphic("Unsupported clipboard format");
}

std::unique_ptr<TGraphic> TGraphic::Clone() const
{
    // The factory is found by this object's runtime class name among the file formats. A class
    // registered only for the clipboard, or not at all, cannot be cloned.
    const TFileFormatEntry* entry = TPicture::FindGraphicClass(ClassName());
    std::unique_ptr<TGraphic> copy = entry && entry->Factory ? entry->Factory() : nullptr;
    if (!copy)
        throw EConvertError("Cannot assign a " + ClassName() + " to a TPicture");
    // This calls this->AssignTo(*copy), so the source type decides how its content reaches the
    // fresh instance.
    copy->Assign(*this);
    return copy;
}

void TGraphic::Changed()
{
    // modified_ is set before the handler runs, so a listener already sees it.
    modified_ = true;
    if (OnChange)
        OnChange(*this);
}

void TGraphic::Progress(TProgressStage stage, BYTE percent, bool redrawNow, const TRect& rect,
                        const std::string& msg)
{
    if (OnProgress)
        OnProgress(*this, stage, percent, redrawNow, rect, msg);
}

void TGraphic::AssignTo(TPersistent& dest) const
{
    // Any graphic can become a bitmap: the bitmap is emptied, made opaque, sized to the source,
    // and the source draws itself into it.
    if (auto* bitmap = dynamic_cast<TBitmap*>(&dest)) {
        bitmap->Clear();
        bitmap->SetTransparent(false);
        bitmap->SetSize(Width(), Height());
        Draw(bitmap->Canvas(), TRect{0, 0, Width(), Height()});
        return;
    }
    TPersistent::AssignTo(dest);
}

// ---------------------------------------------------------------------------------------------
// The registry of picture formats.

namespace {

std::string Lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

std::string NormalExtension(const std::string& ext)
{
    // ".JPG" and "jpg" both become "jpg"; an empty extension stays empty.
    return Lower(!ext.empty() && ext[0] == '.' ? ext.substr(1) : ext);
}

struct TRegistry {
    std::mutex lock;
    std::vector<TFileFormatEntry> files;
    std::vector<TClipboardFormatEntry> clipboard;
    TRegistry()
    {
        // The bitmap is filed under "bmp" and under two clipboard formats. "jpg" and "jpeg" share
        // one factory.
        auto bitmap = [] { return std::unique_ptr<TGraphic>(new TBitmap); };
        files.push_back({"bmp", "Bitmaps", "TBitmap", bitmap});
        clipboard.push_back({CF_DIB, "TBitmap", bitmap});
        clipboard.push_back({CF_BITMAP, "TBitmap", bitmap});
        auto jpeg = [] { return std::unique_ptr<TGraphic>(new TJPEGImage); };
        files.push_back({"jpg", "JPEG Image File", "TJPEGImage", jpeg});
        files.push_back({"jpeg", "JPEG Image File", "TJPEGImage", jpeg});
        files.push_back({"ico", "Icon", "TIcon", [] { return std::unique_ptr<TGraphic>(new TIcon); }});
    }
};

TRegistry& Registry()
{
    // Built on first use; a function-local static is initialised once even when threads race.
    static TRegistry r;
    return r;
}

} // namespace

TPicture::TPicture() = default;
// Detaching first means a graphic that outlives the picture no longer calls into it.
TPicture::~TPicture() { Detach(); }

void TPicture::Attach()
{
    if (!graphic_)
        return;
    // These handlers capture this and overwrite any that the graphic had before.
    graphic_->OnChange = [this](TGraphic&) { GraphicChanged(); };
    graphic_->OnProgress = [this](TGraphic& g, TProgressStage stage, BYTE percent, bool redrawNow,
                                  const TRect& rect, const std::string& msg) {
        if (OnProgress)
            OnProgress(g, stage, percent, redrawNow, rect, msg);
    };
}

void TPicture::Detach()
{
    if (SharesGraphic()) {
        graphic_->OnChange = nullptr;
        graphic_->OnProgress = nullptr;
    }
}

void TPicture::GraphicChanged()
{
    if (OnChange)
        OnChange(*this);
}

void TPicture::Replace(TGraphic* graphic, bool owned)
{
    // The old graphic is detached before the pointer is reset. The reset releases it through its
    // own TGraphicRelease. GraphicChanged fires even when the new graphic is null, which leaves
    // the picture empty with Width and Height 0.
    Detach();
    graphic_ = std::unique_ptr<TGraphic, TGraphicRelease>(graphic, TGraphicRelease{owned});
    Attach();
    GraphicChanged();
}

void TPicture::SetGraphic(std::unique_ptr<TGraphic> graphic) { Replace(graphic.release(), true); }

void TPicture::ShareGraphic(TGraphic* graphic) { Replace(graphic, false); }

TBitmap& TPicture::Bitmap()
{
    // A graphic of another kind, such as a JPEG, is discarded, not converted: the caller gets a
    // fresh, empty bitmap, and OnChange fires.
    auto* bitmap = dynamic_cast<TBitmap*>(graphic_.get());
    if (!bitmap) {
        auto fresh = std::make_unique<TBitmap>();
        bitmap = fresh.get();
        SetGraphic(std::move(fresh));
    }
    return *bitmap;
}

int TPicture::Width() const { return graphic_ ? graphic_->Width() : 0; }
int TPicture::Height() const { return graphic_ ? graphic_->Height() : 0; }

void TPicture::LoadFromFile(const std::string& fileName)
{
    const auto slash = fileName.find_last_of('/');
    const auto dot = fileName.find_last_of('.');
    // A dot counts only after the last slash. "/a.b/c" gives "", and "x/pic.JPG" gives ".JPG",
    // which the registry looks up as "jpg".
    const std::string ext =
        dot == std::string::npos || (slash != std::string::npos && dot < slash) ? "" : fileName.substr(dot);
    const TFileFormatEntry* entry = FindFileFormat(ext);
    if (!entry || !entry->Factory)
        throw EInvalidGraphic("Unknown picture file extension (" + Lower(ext) + ")");
    std::unique_ptr<TGraphic> graphic = entry->Factory();
    // While loading, the graphic relays progress only if the picture has a handler at this moment;
    // Attach in SetGraphic later sets the lasting relay.
    graphic->OnProgress = OnProgress
        ? [this](TGraphic& g, TProgressStage stage, BYTE percent, bool redrawNow, const TRect& rect,
                 const std::string& msg) { OnProgress(g, stage, percent, redrawNow, rect, msg); }
        : decltype(graphic->OnProgress)();
    // Loading happens before SetGraphic, so a file that fails to load leaves the current graphic
    // in place.
    graphic->LoadFromFile(fileName);
    SetGraphic(std::move(graphic));
}

void TPicture::SaveToFile(const std::string& fileName) const
{
    // With no graphic, nothing is written and no file is made.
    if (graphic_)
        graphic_->SaveToFile(fileName);
}

void TPicture::LoadFromClipboardFormat(UINT format, const std::vector<uint8_t>& data)
{
    // Only the factory is copied under the lock; making and loading the graphic run after the lock
    // is released.
    TGraphicFactory factory;
    {
        TRegistry& r = Registry();
        std::lock_guard<std::mutex> guard(r.lock);
        for (const auto& e : r.clipboard)
            if (e.Format == format) {
                factory = e.Factory;
                break;
            }
    }
    if (!factory)
        throw EInvalidGraphic("Unsupported clipboard format");
    std::unique_ptr<TGraphic> graphic = factory();
    graphic->LoadFromClipboardFormat(format, data);
    SetGraphic(std::move(graphic));
}

void TPicture::SaveToClipboardFormat(UINT& format, std::vector<uint8_t>& data) const
{
    if (graphic_)
        graphic_->SaveToClipboardFormat(format, data);
}

void TPicture::Assign(const TGraphic* graphic)
{
    // If Clone throws, SetGraphic is never reached and the picture keeps what it had. A null
    // source empties it.
    SetGraphic(graphic ? graphic->Clone() : nullptr);
}

void TPicture::RegisterFileFormat(const std::string& extension, const std::string& description,
                                  const std::string& className, TGraphicFactory factory)
{
    TRegistry& r = Registry();
    std::lock_guard<std::mutex> guard(r.lock);
    // Since the extension is normalised first, ".PNG" and "png" replace each other.
    const std::string ext = NormalExtension(extension);
    // A later registration of an extension wins, as the newest picture class should.
    r.files.erase(std::remove_if(r.files.begin(), r.files.end(),
                                 [&](const TFileFormatEntry& e) { return e.Extension == ext; }),
                  r.files.end());
    r.files.push_back({ext, description, className, std::move(factory)});
}

void TPicture::RegisterClipboardFormat(UINT format, const std::string& className, TGraphicFactory factory)
{
    TRegistry& r = Registry();
    std::lock_guard<std::mutex> guard(r.lock);
    // Each clipboard format keeps one entry, the latest.
    r.clipboard.erase(std::remove_if(r.clipboard.begin(), r.clipboard.end(),
                                     [&](const TClipboardFormatEntry& e) { return e.Format == format; }),
                      r.clipboard.end());
    r.clipboard.push_back({format, className, std::move(factory)});
}

void TPicture::UnregisterGraphicClass(const std::string& className)
{
    TRegistry& r = Registry();
    std::lock_guard<std::mutex> guard(r.lock);
    // Every entry of the class goes: unregistering "TJPEGImage" removes both "jpg" and "jpeg".
    r.files.erase(std::remove_if(r.files.begin(), r.files.end(),
                                 [&](const TFileFormatEntry& e) { return e.ClassName == className; }),
                  r.files.end());
    r.clipboard.erase(std::remove_if(r.clipboard.begin(), r.clipboard.end(),
                                     [&](const TClipboardFormatEntry& e) { return e.ClassName == className; }),
                      r.clipboard.end());
}

// Entries are never moved while a caller could hold one except by (un)registration, which
// happens at start-up and shut-down; a deque would not help callers that keep a pointer across it.
const TFileFormatEntry* TPicture::FindFileFormat(const std::string& extension)
{
    TRegistry& r = Registry();
    std::lock_guard<std::mutex> guard(r.lock);
    // The match ignores case and a leading dot. The pointer returned points into the list after
    // the lock has been released.
    const std::string ext = NormalExtension(extension);
    for (const auto& e : r.files)
        if (e.Extension == ext)
            return &e;
    return nullptr;
}

const TFileFormatEntry* TPicture::FindGraphicClass(const std::string& className)
{
    TRegistry& r = Registry();
    std::lock_guard<std::mutex> guard(r.lock);
    // The first match in list order wins; for "TJPEGImage" that is the "jpg" entry.
    for (const auto& e : r.files)
        if (e.ClassName == className)
            return &e;
    return nullptr;
}

bool TPicture::SupportsClipboardFormat(UINT format)
{
    TRegistry& r = Registry();
    std::lock_guard<std::mutex> guard(r.lock);
    for (const auto& e : r.clipboard)
        if (e.Format == format)
            return true;
    return false;
}

std::vector<TFileFormatEntry> TPicture::FileFormats()
{
    TRegistry& r = Registry();
    std::lock_guard<std::mutex> guard(r.lock);
    // A copy is returned, so the caller can walk it without the lock.
    return r.files;
}

namespace {

struct TClipboardNames {
    std::mutex lock;
    std::map<std::string, UINT> ids;     // by lower-case name
    std::map<UINT, std::string> names;   // the name as first registered
};

TClipboardNames& ClipboardNames()
{
    static TClipboardNames names;
    return names;
}

} // namespace

UINT RegisterClipboardFormat(const std::string& name)
{
    TClipboardNames& r = ClipboardNames();
    std::lock_guard<std::mutex> guard(r.lock);
    // Names match without regard to case. A later spelling gets the existing id, and the first
    // spelling stays the stored name.
    const std::string key = Lower(name);
    auto it = r.ids.find(key);
    if (it != r.ids.end())
        return it->second;
    // Ids follow the count of names: the first name gets 0xC000, the second 0xC001, and so on.
    const UINT id = 0xC000 + UINT(r.ids.size());
    r.ids.emplace(key, id);
    r.names.emplace(id, name);
    return id;
}

std::string GetClipboardFormatName(UINT format)
{
    TClipboardNames& r = ClipboardNames();
    std::lock_guard<std::mutex> guard(r.lock);
    auto it = r.names.find(format);
    // A format not registered through this map, CF_DIB among them, gives an empty name.
    return it == r.names.end() ? std::string() : it->second;
}
