// SPDX-License-Identifier: MIT
// window/x_session.h: a private Xvfb server, a child process on it, and the X tools run there.
#pragma once
#include <sys/types.h>

#include <functional>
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
    pid_t Pid() const { return pid_; }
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

// The id of the game's window once it is mapped, "" when none is within timeoutSeconds. Found
// by its title; a search that meets a window going away meanwhile is simply made again.
std::string WaitForWindow(const XServer& server, double timeoutSeconds);

// Starts argv in workDir (stdout into its file out, stderr into err), types keys (xdotool shell
// commands) once the window has the focus, and waits up to timeoutSeconds for the end. The exit
// status; -1 when it did not end in time, -2 when it did not start, -3 when no window came.
int PlayInWindow(const XServer& server, const std::vector<std::string>& argv,
                 const std::string& workDir, const std::string& keys, double timeoutSeconds);

// Runs the command until its output holds text, up to timeoutSeconds; returns the last output.
std::string ShellUntil(const XServer& server, const std::string& command, const std::string& text,
                       double timeoutSeconds);

// Screenshots of the window (xwd) until good(shot) holds, up to timeoutSeconds; returns the
// last one (empty when none could be taken). A picture is shown a refresh or more after it is
// drawn, and never at a known time.
RgbImage ScreenshotWhen(const XServer& server, const std::string& window,
                        const std::function<bool(const RgbImage&)>& good, double timeoutSeconds);

// The id of the game's error box (SDL's message box, titled "Fizzlark error") once it shows,
// "" when none is within timeoutSeconds; CloseErrorBox presses its button with Return.
std::string WaitForErrorBox(const XServer& server, double timeoutSeconds);
void CloseErrorBox(const XServer& server, const std::string& box);

// Alt+X typed into the window (focused first), the keys held until ReleaseAltX: the game sees
// them at its next quit check, however late that is.
void HoldAltX(const XServer& server, const std::string& window);
void ReleaseAltX(const XServer& server);

}  // namespace windowtest
