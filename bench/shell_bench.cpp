// Start-up to the first answered command, and command round trips, through the
// program's own shell, bridge and dispatcher. Prints one line of figures.

#include <brotli/encode.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/bench_page.hpp"
#include "lib/dispatch.hpp"
#include "shell/shell.hpp"

using namespace kalemo;
using Clock = std::chrono::steady_clock;

namespace {

std::vector<unsigned char> pack(const std::string& text) {
    std::vector<unsigned char> out(BrotliEncoderMaxCompressedSize(text.size()) + 16);
    std::size_t size = out.size();
    BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, text.size(),
                          reinterpret_cast<const uint8_t*>(text.data()), &size, out.data());
    out.resize(size);
    return out;
}

}  // namespace

int main() {
    auto start = Clock::now();
    std::string js = std::string("const call = (c, a) => window.__kf.invoke(c, a);\n") + bench::bench_js_body;
    auto html = pack(bench::bench_html), script = pack(js);
    shell::EmbeddedAsset assets[] = {
        {"/index.html", html.data(), html.size(), std::string(bench::bench_html).size()},
        {"/bench.js", script.data(), script.size(), js.size()},
    };

    double first_ms = 0;
    CommandTable table;
    table.add({"bench_first", RunOn::main, [&](const Args&, CommandContext&) -> CommandResult {
                   first_ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
                   return JsonText::null();
               }});
    table.add(
        {"bench_ping", RunOn::main, [](const Args&, CommandContext&) -> CommandResult { return JsonText::null(); }});
    shell::Shell* window_ptr = nullptr;
    table.add({"bench_report", RunOn::main, [&](const Args& args, CommandContext&) -> CommandResult {
                   double per_call = args.find("perCallUs")->get<double>();
                   std::printf("kalemo shell: first answered command %.1f ms, round trip %.1f us\n", first_ms,
                               per_call);
                   std::fflush(stdout);
                   std::exit(0);
               }});
    Runtime runtime;
    shell::Shell window({}, {assets, 2});
    window_ptr = &window;
    Dispatcher dispatcher(table, runtime, &window);
    window.set_dispatcher(&dispatcher);
    (void)window_ptr;
    return window.run();
}
