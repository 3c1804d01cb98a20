// Text streams: files opened by name and the standard channels of the process.
#include <fcntl.h>
#include <stdio_ext.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "vos.h"

namespace vos {

struct TextStream {
    std::FILE* fp = nullptr;  // null: a stream that reads nothing and discards what is written
    std::string name;
    int channel = 0;  // 1..9 for the standard channels, 0 for a file
    bool temporary = false;
    bool redirected = false;
    std::string text;  // the contents of a string stream
};

namespace {

constexpr int kChannels = 9;
const char* const kStandardNames[] = {"STDIN", "STDOUT", "STDERR", "STDGRAPH", "STDIMAGE", "STDPLOT"};

// Never destroyed: a text table written to a standard stream is written at exit.
TextStream* channels() {
    static TextStream* const ch = new TextStream[kChannels + 1];
    static bool ready = false;
    if (!ready) {
        ready = true;
        const char* names[] = {"",       "CLIN",     "CLOUT",    "STDIN",   "STDOUT",
                               "STDERR", "STDGRAPH", "STDIMAGE", "STDPLOT", "PSIOCTRL"};
        for (int i = 1; i <= kChannels; ++i) {
            ch[i].channel = i;
            ch[i].name = names[i];
        }
        ch[1].fp = stdin;
        ch[2].fp = stdout;
        ch[3].fp = stdin;
        ch[4].fp = stdout;
        ch[5].fp = stderr;
        // The graphics, image and plot streams have no device in a host task: they discard output.
    }
    return ch;
}

std::string errno_text() { return std::strerror(errno); }

int channel_of_name(const std::string& name) {
    for (int i = 0; i < 6; ++i)
        if (name == kStandardNames[i]) return i + 3;
    return 0;
}

std::FILE* open_file(const std::string& path, FileMode mode, bool& temporary) {
    temporary = false;
    switch (mode) {
    case READ_ONLY: return std::fopen(path.c_str(), "r");
    case READ_WRITE: return std::fopen(path.c_str(), "r+");
    case APPEND: return std::fopen(path.c_str(), "a");
    case NEW_FILE: return std::fopen(path.c_str(), "w");
    case TEMP_FILE: {
        int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) return nullptr;
        std::FILE* fp = ::fdopen(fd, "w+");
        if (!fp) ::close(fd);
        temporary = fp != nullptr;
        return fp;
    }
    }
    errno = EINVAL;
    return nullptr;
}

}  // namespace

bool is_standard_stream_name(const std::string& name) { return channel_of_name(name) != 0; }

TextStream* std_stream(int channel) {
    if (channel < 1 || channel > kChannels) raise_error(1, "bad standard stream number");
    return &channels()[channel];
}

TextStream* open_text(const std::string& name, FileMode mode) {
    if (int ch = channel_of_name(name)) return std_stream(ch);
    const std::string path = expand_vfn(name);
    bool temporary = false;
    std::FILE* fp = open_file(path, mode, temporary);
    if (!fp) raise_error(1, "Cannot open file (" + name + "): " + errno_text());
    auto* t = new TextStream;
    t->fp = fp;
    t->name = path;
    t->temporary = temporary;
    return t;
}

TextStream* open_string(const std::string& text) {
    auto* t = new TextStream;
    t->text = text;
    t->name = "string stream";
    // fmemopen needs a non-empty buffer; an empty string reads as end of file at once.
    t->fp = t->text.empty() ? std::fopen("/dev/null", "r") : ::fmemopen(t->text.data(), t->text.size(), "r");
    if (!t->fp) {
        delete t;
        raise_error(1, "Cannot open a string stream: " + errno_text());
    }
    return t;
}

void close_text(TextStream* t) {
    if (!t) return;
    if (t->channel != 0) {
        if (t->fp && std::fflush(t->fp) != 0) raise_error(1, "Cannot write to " + t->name + ": " + errno_text());
        return;
    }
    bool failed = std::ferror(t->fp) != 0;
    failed = (std::fclose(t->fp) != 0) || failed;
    std::string name = t->name;
    if (t->temporary) ::unlink(name.c_str());
    delete t;
    if (failed) raise_error(1, "Cannot write file (" + name + "): " + errno_text());
}

bool get_line(TextStream* t, std::string& line, std::size_t maxch) {
    line.clear();
    if (!t || !t->fp) return false;
    std::FILE* fp = t->fp;
    while (line.size() < maxch) {
        int c = getc_unlocked(fp);
        if (c == EOF) break;
        line += static_cast<char>(c);
        if (c == '\n') break;
    }
    if (line.empty() && std::ferror(fp)) raise_error(1, "Cannot read file (" + t->name + "): " + errno_text());
    return !line.empty();
}

void put_text(TextStream* t, std::string_view s) {
    if (!t || !t->fp || s.empty()) return;
    if (std::fwrite(s.data(), 1, s.size(), t->fp) != s.size())
        raise_error(1, "Cannot write file (" + t->name + "): " + errno_text());
}

void flush_text(TextStream* t) {
    if (!t || !t->fp) return;
    if (std::fflush(t->fp) != 0) raise_error(1, "Cannot write file (" + t->name + "): " + errno_text());
}

void cancel_output(TextStream* t) {
    if (t && t->fp) __fpurge(t->fp);
}

void flush_all_text() { std::fflush(nullptr); }

void redirect_stream(int channel, const std::string& file, FileMode mode) {
    TextStream* t = std_stream(channel);
    const std::string path = expand_vfn(file);
    const char* how = mode == READ_ONLY ? "r" : mode == APPEND ? "a" : "w";
    std::FILE* fp = nullptr;
    const bool c_stream = channel == STDIN_CH || channel == STDOUT_CH || channel == STDERR_CH;
    if (c_stream) {
        // Keep the C stream's identity, so output written through it follows the redirection.
        std::fflush(t->fp);
        fp = std::freopen(path.c_str(), how, t->fp);
        if (!fp) raise_error(1, "Cannot open file (" + file + "): " + errno_text());
    } else {
        fp = std::fopen(path.c_str(), how);
        if (!fp) raise_error(1, "Cannot open file (" + file + "): " + errno_text());
        if (t->fp && t->fp != stdin && t->fp != stdout && t->fp != stderr) std::fclose(t->fp);
    }
    t->fp = fp;
    t->redirected = true;
}

void mark_redirected(int channel, bool redirected) { std_stream(channel)->redirected = redirected; }

bool is_redirected(int channel) { return std_stream(channel)->redirected; }

}  // namespace vos
