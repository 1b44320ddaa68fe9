#pragma once
// Replaces a file's whole content so that readers, and the file after a crash or a full disk,
// see either the old content or the new one, never a mix: the data goes to a temporary file
// beside the target, is flushed to the disk, and the temporary file is renamed over the target.
#include <functional>
#include <string>
#include <string_view>

class TStream;

// Writes the file `target` whole through `write`. On any failure the target is as it was, no
// new or temporary file is left, and the error is raised naming the target and the system's
// reason: EFCreateError "Cannot create file ..." when the file cannot be made or put in
// place (also where the user may not write the file it replaces), EWriteError "Stream write
// error in file ..." when the bytes do not all reach it.
// What `write` raises itself passes unchanged.
// A target that is not a plain file (a device, a pipe) is written into as it is: a rename
// would put a plain file in its place.
void ReplaceFile(const std::string& target, const std::function<void(TStream&)>& write);

// The same for bytes at hand; false when any step failed.
bool ReplaceFileContents(const std::string& target, std::string_view data);
