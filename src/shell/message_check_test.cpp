/*
 * Tests the message check in its three forms: the C++ call, the guard placed over the handler, and
 * the script function that answers with texts. Messages are written as JavaScript source and
 * evaluated in a bare context, so huge or deeply nested values are built by the engine and the
 * tables stay short. The helpers at the top make the messages; each test then runs one table of
 * cases, with expected results that rest on the limits in message_limits.hpp.
 */
#include <gtest/gtest.h>

#include <jsc/jsc.h>

#include <string>

#include "lib/json.hpp"
#include "shell/glib_ptr.hpp"
#include "shell/message_check.hpp"
#include "shell/message_limits.hpp"

namespace kalemo::shell {
namespace {

// Must stay the same as the key written into the script by message().
constexpr std::string_view key = "k3y";

// The verdict on the value the script evaluates to, in a context of its own.
MessageVerdict verdict_on(const std::string& script) {
    // Declared before the value, so the value is released first.
    const GObjectPtr<JSCContext> context(jsc_context_new());
    const GObjectPtr<JSCValue> value(jsc_context_evaluate(context.get(), script.c_str(), -1));
    EXPECT_EQ(jsc_context_get_exception(context.get()), nullptr) << script;
    return check_page_message(value.get(), key);
}

// A message of the bridge, its arguments given as script.
std::string message(const std::string& cmd, const std::string& args) {
    // The parentheses make the braces an object; at the start of a script they would open a block
    // instead.
    return "({cmd: '" + cmd + "', key: 'k3y', args: " + args + "})";
}

// `levels` arrays, one inside the other.
std::string nested(int levels) {
    // The count starts at 1 because the empty array is already one level: nested(3) makes [[[]]].
    // A loop builds it, so 100,000 levels need no source text nested that deep.
    return "(() => { let d = []; for (let i = 1; i < " + std::to_string(levels) + "; i++) d = [d]; return d; })()";
}

TEST(PageMessageCheck, JudgesFrameShapeDepthAndSizeBeforeCopying) {
    const std::string mib = std::to_string(1 << 20);
    // The message and its arguments object are two levels: an argument may nest two less.
    const int deepest = page_message_depth_limit - 2;
    struct Case {
        std::string script;
        MessageVerdict verdict;
    };
    // The first group fails on the key, which is judged before the command name: a message lacking
    // both would be refused, not malformed. A command name of 1000 characters is malformed because
    // the walker allows 200. The message sits at depth 1, its arguments at 2 and recents at 3, so
    // the innermost array of nested(deepest) lands exactly on the limit and one more level passes
    // it. An object holding itself ends the same way, by depth. For names, 251 + 4 characters make
    // 255 and fit, while 252 + 4 make 256 and do not.
    const Case cases[] = {
        {message("open_project", "{path: '/a.album'}"), MessageVerdict::accepted},
        {"({cmd: 'open_project', args: {}})", MessageVerdict::refused},
        {"({cmd: 'open_project', key: 'other', args: {}})", MessageVerdict::refused},
        {"({cmd: 'open_project', key: 'x'.repeat(50 * " + mib + "), args: {}})", MessageVerdict::refused},
        {"42", MessageVerdict::refused},
        {"null", MessageVerdict::refused},
        {"['k3y']", MessageVerdict::refused},
        {"({key: 'k3y', args: {}})", MessageVerdict::malformed},
        {"({cmd: 'x'.repeat(1000), key: 'k3y'})", MessageVerdict::malformed},
        {message("update_recent_menu", "{recents: [function () {}]}"), MessageVerdict::malformed},
        {message("update_recent_menu", "{recents: [Symbol('s')]}"), MessageVerdict::malformed},
        {message("update_recent_menu", "{recents: [10n]}"), MessageVerdict::malformed},
        {message("update_recent_menu", "{recents: " + nested(deepest) + "}"), MessageVerdict::accepted},
        {message("update_recent_menu", "{recents: " + nested(deepest + 1) + "}"), MessageVerdict::too_deep},
        {message("update_recent_menu", "{recents: " + nested(100'000) + "}"), MessageVerdict::too_deep},
        {message("update_recent_menu", "(() => { const a = {}; a.self = a; return a; })()"), MessageVerdict::too_deep},
        {message("open_project", "{path: 'x'.repeat(50 * " + mib + ")}"), MessageVerdict::too_large},
        // Each argument is held to what it is: a path to 4,096, a name to 255, a document to its own bound.
        {message("open_project", "{path: 'x'.repeat(15 * " + mib + ")}"), MessageVerdict::too_large},
        {message("open_project", "{path: '/' + 'x'.repeat(4095)}"), MessageVerdict::accepted},
        {message("open_project", "{path: '/' + 'x'.repeat(4096)}"), MessageVerdict::too_large},
        {message("save_project", "{path: 'x'.repeat(20 * " + mib + "), content: '{}'}"), MessageVerdict::too_large},
        {message("write_user_element", "{dir: '/e/element', name: 'x'.repeat(252) + '.png', b64: ''}"),
         MessageVerdict::too_large},
        {message("write_user_element", "{dir: '/e/element', name: 'x'.repeat(251) + '.png', b64: ''}"),
         MessageVerdict::accepted},
        {message("write_design_file", "{dir: 'x'.repeat(20 * " + mib + "), name: 'a', kind: 'page', json: '{}'}"),
         MessageVerdict::too_large},
        {message("import_files", "{paths: ['/a.jpg', 'x'.repeat(20000)]}"), MessageVerdict::too_large},
        {message("copy_files", "{pairs: [['/a.jpg', 'x'.repeat(20000)]]}"), MessageVerdict::too_large},
        {message("import_files", "{paths: new Array(4000).fill('/' + 'x'.repeat(3999))}"), MessageVerdict::accepted},
        {message("open_project", "{['x'.repeat(17 * " + mib + ")]: 1}"), MessageVerdict::too_large},
        {message("import_files", "{paths: new Array(5000000).fill(0)}"), MessageVerdict::too_large},
        {message("save_project", "{path: '/a.album', content: 'x'.repeat(20 * " + mib + ")}"),
         MessageVerdict::accepted},
    };
    // Prints the script rather than the value it makes, so a case of 50 MiB still reads as a short
    // line.
    for (const Case& c : cases) EXPECT_EQ(verdict_on(c.script), c.verdict) << c.script.substr(0, 120);
}

// The guard in a context with a handler of its own: whether the message reaches the handler.
bool guard_passes(bool top_frame, const std::string& message_script) {
    // The setup stands in for a page: window is an ordinary object, and its top is either itself,
    // which the guard takes for the top frame, or some other object. postMessage is a class
    // method, so it lives on the prototype and the guard has to cover both places. The handler
    // only counts the calls that reach it.
    const GObjectPtr<JSCContext> context(jsc_context_new());
    const std::string setup = std::string(R"js(
      var posted = 0;
      class Handler { postMessage(m) { posted++; return Promise.resolve(null); } }
      var window = {};
      window.top = )js") + (top_frame ? "window" : "{}") +
                              R"js(;
      window.webkit = { messageHandlers: { kf: new Handler() } };
    )js";
    const GObjectPtr<JSCValue> handler(jsc_context_evaluate(context.get(), setup.c_str(), -1));
    // Evaluated after the setup, since the guard looks for the handler at once and does nothing
    // when there is none.
    const std::string guard = page_message_guard_script();
    const GObjectPtr<JSCValue> guarded(jsc_context_evaluate(context.get(), guard.c_str(), -1));
    // The message is sent twice, once through the handler and once through its prototype, to show
    // that both ways lead to the guard. The count is the script's last expression and so its
    // value: 2 when both sends arrive, 0 when both are refused.
    const std::string call = "var kf = window.webkit.messageHandlers.kf; kf.postMessage(" + message_script +
                             "); Object.getPrototypeOf(kf).postMessage.call(kf, " + message_script + "); posted";
    const GObjectPtr<JSCValue> posted(jsc_context_evaluate(context.get(), call.c_str(), -1));
    // A refusal is a rejected promise, not a thrown exception, so this holds for refused messages
    // as well.
    EXPECT_EQ(jsc_context_get_exception(context.get()), nullptr);
    return jsc_value_to_int32(posted.get()) == 2;
}

TEST(PageMessageGuard, OnlyTheTopFrameSendsAndNothingTooDeepOrLargeLeavesIt) {
    struct Case {
        bool top_frame;
        std::string message;
        bool passes;
    };
    // The guard does not know the key, so any string passes as one, but a message without a key is
    // refused. The two save_project cases with 20 MiB differ only in where the text sits: content
    // may be that long, path may not. In the last two cases the frame alone decides; the first of
    // them would pass in the top frame.
    const Case cases[] = {
        {true, "{cmd: 'open_project', key: 'any', args: {path: '/a'}}", true},
        {true, "{cmd: 'open_project', args: {path: '/a'}}", false},
        {true, "{cmd: 'update_recent_menu', key: 'any', args: {recents: " + nested(100'000) + "}}", false},
        {true, "{cmd: 'open_project', key: 'any', args: {path: 'x'.repeat(50 << 20)}}", false},
        {true, "{cmd: 'save_project', key: 'any', args: {content: 'x'.repeat(20 << 20)}}", true},
        {true, "{cmd: 'save_project', key: 'any', args: {path: 'x'.repeat(20 << 20), content: ''}}", false},
        {true, "{cmd: 'update_recent_menu', key: 'any', args: {f() {}}}", false},
        {false, "{cmd: 'open_project', key: 'any', args: {path: '/a'}}", false},
        {false, "{cmd: 'update_recent_menu', args: {recents: " + nested(100'000) + "}}", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(guard_passes(c.top_frame, c.message), c.passes) << c.top_frame << " " << c.message.substr(0, 80);
}

// The check the page's bridge runs on a call before it leaves the page's world (it holds no
// key), and the guard beside the handler (any key that is a string): each answers null or the
// text the program would answer.
TEST(PageMessageCheck, TheScriptAnswersTheProgramsTextsWithOrWithoutAKey) {
    // One context serves every case, as the check keeps nothing between calls.
    const GObjectPtr<JSCContext> context(jsc_context_new());
    const std::string check = "var check = " + page_message_check_script() + ";";
    const GObjectPtr<JSCValue> defined(jsc_context_evaluate(context.get(), check.c_str(), -1));
    // Stops the test here on failure, because each case below calls check.
    ASSERT_EQ(jsc_context_get_exception(context.get()), nullptr);
    struct Case {
        std::string message;
        const char* key;  // script: undefined or null
        const char* answer;
    };
    // Dumping as JSON gives the text quotes and escapes, so it can stand in a script as a literal.
    // The cases keep pointers into this string, so it has to outlive them.
    const std::string refused = Json(refused_message_text).dump();
    const Case cases[] = {
        {"{cmd: 'open_project', args: {path: '/a'}}", "undefined", "null"},
        {"{cmd: 'open_project', args: {path: '/a'}}", "null", refused.c_str()},
        {"{cmd: 'open_project', key: 'any', args: {path: '/a'}}", "null", "null"},
        {"{cmd: 'open_project', key: 5, args: {}}", "null", refused.c_str()},
        {"{args: {}}", "undefined", "'Yêu cầu không hợp lệ'"},
        {"{cmd: 'update_recent_menu', args: {recents: " + nested(100'000) + "}}", "undefined",
         "'Yêu cầu không hợp lệ: lồng nhau quá sâu'"},
        {"{cmd: 'open_project', args: {path: 'x'.repeat(50 << 20)}}", "undefined",
         "'Yêu cầu không hợp lệ: thông điệp quá lớn'"},
        {"{cmd: 'save_project', args: {content: 'x'.repeat(20 << 20)}}", "undefined", "null"},
        {"{cmd: 'save_project', args: {path: 'x'.repeat(20 << 20)}}", "undefined",
         "'Yêu cầu không hợp lệ: thông điệp quá lớn'"},
        {"{cmd: 'update_recent_menu', args: {f() {}}}", "undefined", "'Yêu cầu không hợp lệ'"},
    };
    for (const Case& c : cases) {
        // Key and answer are pasted in as source, so null and undefined are the JavaScript values,
        // not strings. The strict comparison tells a null answer from an undefined one, which
        // would mean a verdict without a text.
        const std::string call = "check(" + c.message + ", " + c.key + ") === " + c.answer;
        const GObjectPtr<JSCValue> same(jsc_context_evaluate(context.get(), call.c_str(), -1));
        EXPECT_EQ(jsc_context_get_exception(context.get()), nullptr) << call.substr(0, 100);
        EXPECT_TRUE(jsc_value_to_boolean(same.get())) << c.key << " " << c.message.substr(0, 80);
    }
}

}  // namespace
}  // namespace kalemo::shell
