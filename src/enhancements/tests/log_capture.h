#pragma once

#include <cstdio>
#include <string>

// A log stream for a hook under test, read back as text.
class LogCapture {
public:
    LogCapture() : file_(std::tmpfile()) {}
    ~LogCapture() { std::fclose(file_); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::FILE* file() { return file_; }

    // Everything written since the last call.
    std::string take() {
        std::fflush(file_);
        std::string text;
        std::fseek(file_, static_cast<long>(read_), SEEK_SET);
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file_)) > 0;) {
            text.append(buffer, n);
        }
        read_ += text.size();
        std::fseek(file_, 0, SEEK_END);
        return text;
    }

private:
    std::FILE* file_;
    std::size_t read_ = 0;
};
