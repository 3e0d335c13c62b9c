// window/x_session.h: a private Xvfb server, a child process on it, and the X tools run there.
#pragma once
#include <sys/types.h>

#include <string>
#include <vector>

namespace windowtest {

// True when every program is on PATH.
bool HaveTools(const std::vector<std::string>& programs);

// Xvfb on a display number it picks itself; stopped when this goes.
class XServer {
public:
    XServer();
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;
    bool Running() const { return !display_.empty(); }
    const std::string& Display() const { return display_; }  // ":N"

    // Runs a shell command with DISPLAY set and a time limit; returns its stdout.
    std::string Shell(const std::string& command, int& status) const;

private:
    pid_t pid_ = -1;
    std::string display_;
};

// A program started on the server's display in workDir, stdout into outPath, stderr into errPath.
class Child {
public:
    Child(const XServer& server, const std::vector<std::string>& argv, const std::string& workDir,
          const std::string& outPath, const std::string& errPath);
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    bool Started() const { return pid_ > 0; }
    // Its exit status within timeoutSeconds; -1 when it is still running (it is then killed).
    int Wait(double timeoutSeconds);

private:
    pid_t pid_ = -1;
};

// Polls the file until it holds text, up to timeoutSeconds.
bool WaitForText(const std::string& path, const std::string& text, double timeoutSeconds);

// A binary P6 PPM as rows of r, g, b.
struct RgbImage {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
};
bool ParsePpm(const std::string& bytes, RgbImage& image);

}  // namespace windowtest
