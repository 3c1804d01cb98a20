// A table file written whole before it replaces the file of its name, for the project's own tools
// (not installed): the table is written into a private directory beside the output, under the
// output's own name, and moved over the output only when it is complete, keeping what writing in
// place keeps.  The runtime's file replacement does the work; this is its face above the table
// library.  Failures come back as the message of the error, the runtime's error state cleared.
#pragma once

#include <string>

namespace zbind {

struct StagedOutput {
    std::string dir;  // the private directory ("" while the output is written in place)
    std::string written;  // host path of the file written there
    std::string target;  // host path of the file it replaces (a link's target)
};

// Plans output file `file` (a file name of the table library, logical directories allowed): in
// place (out.dir empty) when its last component is empty, or it is a device or pipe, or its
// directory does not exist (the open then reports it); else in a new directory named from prefix
// beside the target.  Returns "" or the message of what failed.
std::string stage_output(const std::string& file, const std::string& prefix, StagedOutput& out);
// Moves the finished file over the target and removes the directory: "" or the failure's message.
std::string finish_output(StagedOutput& out, const std::string& file);
// Removes the directory with what it holds (a failed run); nothing when there is none.
void discard_output(StagedOutput& out);
// message with the written file's path replaced by the output's name.
std::string output_message(const std::string& message, const StagedOutput& out, const std::string& file);

}  // namespace zbind
