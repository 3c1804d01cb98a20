// The tools' staged table output (staged_output.h) over the runtime's file replacement.
#include "staged_output.h"

#include "vos.h"

namespace zbind {

// Stages an output through one StagedOutput: plan the paths, let the caller write the file at
// out.written, then move it over out.target. An empty out.written means writing in place, and
// finish_output then has nothing to do and reports success.
std::string stage_output(const std::string& file, const std::string& prefix, StagedOutput& out) {
    out = StagedOutput{};
    const std::string host = vos::expand_vfn(file);
    const std::size_t slash = host.find_last_of('/');
    const std::string base = slash == std::string::npos ? host : host.substr(slash + 1);
    if (base.empty() || !vos::is_regular_or_new(host) || !vos::directory_exists(host)) return "";
    try {
        out.target = vos::replacement_target(host);
        out.dir = vos::make_dir_beside(out.target, prefix, file);
    } catch (const vos::Error& e) {
        vos::clear_error();
        out = StagedOutput{};
        return e.what();
    }
    out.written = out.dir + "/" + base;
    return "";
}

std::string finish_output(StagedOutput& out, const std::string& file) {
    if (out.written.empty()) return "";
    try {
        vos::replace_with(out.written, out.target, file);
    } catch (const vos::Error& e) {
        // The private directory is still there after a failed move; removing it is left to the
        // caller, through discard_output.
        vos::clear_error();
        return e.what();
    }
    discard_output(out);
    return "";
}

void discard_output(StagedOutput& out) {
    vos::discard_dir(out.dir);
    // written keeps its path, so output_message can still translate messages after the directory
    // is gone.
    out.dir.clear();
}

std::string output_message(const std::string& message, const StagedOutput& out, const std::string& file) {
    return vos::rename_in_message(message, out.written, file);
}

}  // namespace zbind
