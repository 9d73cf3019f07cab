// Command round trips through the program's own shell, bridge and dispatcher,
// on a page that does nothing else. Prints one line of figures. (Start-up is
// timed on the real program with its own page: bench/startup.sh.)

#include <brotli/encode.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/bench_page.hpp"
#include "lib/dispatch.hpp"
#include "shell/shell.hpp"

using namespace kalemo;

namespace {

std::vector<unsigned char> pack(const std::string& text) {
    std::vector<unsigned char> out(BrotliEncoderMaxCompressedSize(text.size()) + 16);
    // Goes in as the buffer's capacity and comes back as the number of bytes written, which the
    // resize below trims to.
    std::size_t size = out.size();
    BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, text.size(),
                          reinterpret_cast<const uint8_t*>(text.data()), &size, out.data());
    out.resize(size);
    return out;
}

}  // namespace

int main() {
    std::string js = std::string("const call = (c, a) => window.__kf.invoke(c, a);\n") + bench::bench_js_body;
    auto html = pack(bench::bench_html), script = pack(js);
    // Each entry gives the packed size and then the unpacked one. The bytes stay in html and
    // script, so both vectors must outlive the window.
    shell::EmbeddedAsset assets[] = {
        {"/index.html", html.data(), html.size(), std::string(bench::bench_html).size()},
        {"/bench.js", script.data(), script.size(), js.size()},
    };

    CommandTable table;
    // This handler and bench_ping answer null without doing any work, so a round trip costs the
    // path to the command and back, not a command body.
    table.add(
        {"bench_first", RunOn::main, [](const Args&, CommandContext&) -> CommandResult { return JsonText::null(); }});
    table.add(
        {"bench_ping", RunOn::main, [](const Args&, CommandContext&) -> CommandResult { return JsonText::null(); }});
    // Ends the process inside the handler: the call gets no answer, and std::exit leaves the
    // locals of main undestroyed.
    table.add({"bench_report", RunOn::main, [](const Args& args, CommandContext&) -> CommandResult {
                   double per_call = args.find("perCallUs")->get<double>();
                   std::printf("kalemo shell: round trip %.1f us\n", per_call);
                   std::fflush(stdout);
                   std::exit(0);
               }});
    Runtime runtime;
    shell::Shell window({}, {assets, 2});
    // Window and dispatcher point at each other, so the window is built first and gets its
    // dispatcher before run().
    Dispatcher dispatcher(table, runtime, &window);
    window.set_dispatcher(&dispatcher);
    return window.run();
}
