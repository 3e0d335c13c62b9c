// SPDX-License-Identifier: MIT
// fuzz/fuzz_server_api.cpp: any request line and body through the board's API over an in-memory
// store: always one answer, a JSON error with a 4xx code for anything bad, never a crash.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

#include "server/core/api.h"
#include "server/store/sqlite_store.h"

namespace {

struct Board {
    std::unique_ptr<server::Store> store = server::OpenSqliteStore(":memory:");
    server::Metrics metrics;
    server::Api api{*store, metrics, Config(), [] { return std::int64_t{1798000000000}; }};
    // A ticket every input can use by its name, "t".
    Board() { store->AddTicket({"t", 1, 1798000000000 - 10000, 1798000000000 + 3600000}); }
    static server::ApiConfig Config() {
        server::ApiConfig c;
        c.testSeed = 1;
        c.ratePerMinute = 0;
        return c;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Board board;
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::size_t lineEnd = input.find('\n');
    const std::string line = input.substr(0, lineEnd);
    server::Request request;
    const std::size_t space = line.find(' ');
    request.method = line.substr(0, space);
    request.path = space == std::string::npos ? "/" : line.substr(space + 1);
    request.body = lineEnd == std::string::npos ? "" : input.substr(lineEnd + 1);
    request.address = "127.0.0.1";
    const server::Response r = board.api.Handle(request);
    if (r.status < 200 || r.status > 599) __builtin_trap();
    if (r.contentType == "application/json") {
        const auto body = nlohmann::json::parse(r.body, nullptr, false);
        if (body.is_discarded() || !body.is_object()) __builtin_trap();
        if (r.status >= 400 && !(body.contains("error") && body["error"].is_string()))
            __builtin_trap();
        if (r.status >= 500 && r.status != 503) __builtin_trap();
    }
    return 0;
}
