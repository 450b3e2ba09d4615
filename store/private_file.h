#pragma once
// Keeping a file that holds secrets to its owner: the file readable and
// writable by its owner only, and its folder writable by nobody else (who
// could otherwise replace the file or read a copy put beside it).
#include <string>

namespace tplpush::store {

// Makes the file at `path` 0600 (a symbolic link is followed) and takes the
// group's and others' write bits off the folder that holds `path`, but only
// when that folder belongs to the user: a shared folder is never changed.
// True when afterwards the file is 0600 and the folder writable by its owner
// alone; false when either could not be made so (the file stays as it is).
bool MakeFilePrivate(const std::string& path);

}  // namespace tplpush::store
