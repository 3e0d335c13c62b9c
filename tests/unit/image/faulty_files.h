// SPDX-License-Identifier: MIT
// unit/image/faulty_files.h: a machine that passes every call on, failing one chosen file call.
#pragma once
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>

#include "platform/machine.h"
#include "support/forwarding_machine.h"

namespace fixture {

struct FileFault {
    std::string call;  // "OpenFile", "ReadFile", "SeekFile", "FileSize" or "CloseFile"
    int nth = 0;       // which call of that kind fails, from 1; 0: none
    int error = 0;     // what it returns; nothing is read by a failing read
};

class FaultyFiles : public fizztest::ForwardingMachine {
public:
    FaultyFiles(platform::Machine& inner, FileFault fault)
        : ForwardingMachine(inner), fault_(std::move(fault)) {}

    int openFiles = 0;                 // opened and not yet closed
    bool dacLoadedAtLastRead = false;  // after a good load the last read is the data part
    int blocksGiven = 0;               // GiveBlock calls, a null block too

    void LoadDac(const platform::Dac& colours) override {
        dacLoaded_ = true;
        ForwardingMachine::LoadDac(colours);
    }
    void GiveBlock(std::uint8_t* block) override {
        ++blocksGiven;
        ForwardingMachine::GiveBlock(block);
    }
    int OpenFile(const std::string& name, platform::OpenMode mode,
                 platform::FileHandle& file) override {
        if (Fails("OpenFile")) return fault_.error;
        const int error = ForwardingMachine::OpenFile(name, mode, file);
        if (error == 0) ++openFiles;
        return error;
    }
    int ReadFile(platform::FileHandle file, void* buffer, std::size_t bytes,
                 std::size_t& got) override {
        dacLoadedAtLastRead = dacLoaded_;
        if (Fails("ReadFile")) {
            got = 0;
            return fault_.error;
        }
        return ForwardingMachine::ReadFile(file, buffer, bytes, got);
    }
    int SeekFile(platform::FileHandle file, std::uint64_t offset) override {
        if (Fails("SeekFile")) return fault_.error;
        return ForwardingMachine::SeekFile(file, offset);
    }
    int FileSize(platform::FileHandle file, std::uint64_t& size) override {
        if (Fails("FileSize")) return fault_.error;
        return ForwardingMachine::FileSize(file, size);
    }
    int CloseFile(platform::FileHandle file) override {
        // A failing close still gives the handle back, as DOS does.
        --openFiles;
        const int error = ForwardingMachine::CloseFile(file);
        return Fails("CloseFile") ? fault_.error : error;
    }

private:
    bool Fails(const std::string& call) {
        if (call != fault_.call) return false;
        return ++seen_ == fault_.nth;
    }

    FileFault fault_;
    int seen_ = 0;
    bool dacLoaded_ = false;
};

}  // namespace fixture
