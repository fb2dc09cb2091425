#pragma once
// What the program and its web view create is the user's alone: the process's umask is set to 077 once at
// start, and the web view's own processes inherit it, so no file is wider than 0600 and no folder wider
// than 0700, whoever writes it. A file the user saves where they choose is their own document and takes
// the mode the umask they started the program with gives it.

namespace tq::app {

/// Sets the umask to 077, remembering the one the program was started with. Call once, before any thread.
void make_created_files_private();

/// 0666 less the umask the program was started with (the present one before `make_created_files_private`).
unsigned user_file_mode();

}  // namespace tq::app
