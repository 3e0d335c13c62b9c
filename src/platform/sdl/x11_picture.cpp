// SPDX-License-Identifier: MIT
// platform/sdl/x11_picture.cpp: MIT-SHM images, their puts and the server's word that it read them.
#include "platform/sdl/x11_picture.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstdlib>
#include <cstring>

namespace platform::sdl {
namespace {

// Keeps one image in a shared-memory segment that this process and a local X server both map, so a
// present sends put requests and no pixels. Open takes the connection and window and checks the
// visual, Fit makes or remakes the image, the caller draws through Pixels, and Put sends the
// changed rectangles. Release undoes Fit, and Close undoes Open as well, so both need the
// connection still open. TrapAttach reports a refused attach to Fit through this flag.
bool attachFailed = false;
// Returning lets Xlib carry on, where its default handler would end the process.
int TrapAttach(Display*, XErrorEvent*) {
    attachFailed = true;
    return 0;
}

// Only a server on this machine can map our memory.
bool LocalServer(Display* display) {
    const char* name = DisplayString(display);
    // ":0" and "unix:0" pass; a name with a host in front, such as "localhost:10.0", does not.
    return name != nullptr && (name[0] == ':' || std::strncmp(name, "unix:", 5) == 0);
}

}  // namespace

struct X11Picture::Segment {
    XShmSegmentInfo info{};
};

X11Picture::~X11Picture() { Close(); }

void X11Picture::Close() {
    // Comes first because it still needs display_ to detach the segment.
    Release();
    if (display_ != nullptr && gc_ != nullptr)
        XFreeGC(static_cast<Display*>(display_), static_cast<GC>(gc_));
    gc_ = nullptr;
    display_ = nullptr;
}

bool X11Picture::Open(void* display, unsigned long window) {
    auto* x = static_cast<Display*>(display);
    if (x == nullptr || !LocalServer(x) || !XShmQueryExtension(x)) return false;
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(x, window, &attributes) == 0 || attributes.visual == nullptr)
        return false;
    const Visual* v = attributes.visual;
    if (attributes.depth != 24 || v->red_mask != 0xFF0000 || v->green_mask != 0xFF00 ||
        v->blue_mask != 0xFF)
        return false;
    // Nothing is stored until the checks have passed, so a refused Open leaves the members as they
    // were.
    display_ = display;
    window_ = window;
    visual_ = attributes.visual;
    depth_ = attributes.depth;
    gc_ = XCreateGC(x, window, 0, nullptr);
    return true;
}

void X11Picture::Release() {
    if (image_ == nullptr) return;
    auto* x = static_cast<Display*>(display_);
    XSync(x, False);  // the server may still read the segment
    XShmDetach(x, &segment_->info);
    XDestroyImage(static_cast<XImage*>(image_));  // leaves the shared memory alone
    shmdt(segment_->info.shmaddr);
    delete segment_;
    segment_ = nullptr;
    image_ = nullptr;
    pixels_ = nullptr;
    size_ = {};
}

bool X11Picture::Fit(Size size) {
    if (display_ == nullptr || size.w <= 0 || size.h <= 0) return false;
    if (image_ != nullptr && size == size_) return true;
    // From here a failure leaves no image at all: Pixels is null and Put does nothing until a
    // later Fit succeeds.
    Release();
    auto* x = static_cast<Display*>(display_);
    auto* segment = new Segment;
    XImage* image = XShmCreateImage(x, static_cast<Visual*>(visual_), static_cast<unsigned>(depth_),
                                    ZPixmap, nullptr, &segment->info, static_cast<unsigned>(size.w),
                                    static_cast<unsigned>(size.h));
    if (image == nullptr || image->bits_per_pixel != 32 || image->byte_order != LSBFirst) {
        if (image != nullptr) XDestroyImage(image);
        delete segment;
        return false;
    }
    // Rows may be padded, so the size comes from bytes_per_line: 640 x 400 at 2560 bytes a row
    // takes 1024000 bytes, and pitch_ becomes 640.
    const auto bytes =
        static_cast<std::size_t>(image->bytes_per_line) * static_cast<std::size_t>(size.h);
    segment->info.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    void* memory = segment->info.shmid >= 0 ? shmat(segment->info.shmid, nullptr, 0)
                                            : reinterpret_cast<void*>(-1);
    if (memory == reinterpret_cast<void*>(-1)) {
        // A System V segment outlives the process unless it is marked for removal.
        if (segment->info.shmid >= 0) shmctl(segment->info.shmid, IPC_RMID, nullptr);
        XDestroyImage(image);
        delete segment;
        return false;
    }
    segment->info.shmaddr = image->data = static_cast<char*>(memory);
    segment->info.readOnly = False;
    // Once, at the size's first use: whether the server could attach it at all.
    attachFailed = false;
    // Errors of earlier requests reach the usual handler here, before TrapAttach takes over. The
    // second XSync waits until the server has answered the attach, so the flag is settled before
    // the handler is put back.
    XSync(x, False);
    XErrorHandler previous = XSetErrorHandler(&TrapAttach);
    XShmAttach(x, &segment->info);
    XSync(x, False);
    XSetErrorHandler(previous);
    shmctl(segment->info.shmid, IPC_RMID, nullptr);  // gone when both sides let go
    if (attachFailed) {
        shmdt(memory);
        image->data = nullptr;
        XDestroyImage(image);
        delete segment;
        return false;
    }
    std::memset(memory, 0, bytes);
    image_ = image;
    segment_ = segment;
    pixels_ = static_cast<std::uint32_t*>(memory);
    pitch_ = static_cast<std::size_t>(image->bytes_per_line) / 4;
    size_ = size;
    return true;
}

void X11Picture::Put(const std::vector<Rect>& rects) {
    if (image_ == nullptr || rects.empty()) return;
    auto* x = static_cast<Display*>(display_);
    for (std::size_t i = 0; i < rects.size(); ++i) {
        const Rect& r = rects[i];
        // Source and target positions are the same because the image is laid out like the window.
        // The last argument asks the server for no completion event.
        XShmPutImage(x, window_, static_cast<GC>(gc_), static_cast<XImage*>(image_), r.x, r.y, r.x,
                     r.y, static_cast<unsigned>(r.w), static_cast<unsigned>(r.h), False);
    }
    XFlush(x);
}

}  // namespace platform::sdl
