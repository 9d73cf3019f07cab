/*
 * Judges messages with a single JavaScript walker that is put to use in two ways.
 * check_page_message evaluates it in the message's own context and turns the word it returns into
 * a verdict. page_message_check_script wraps the same source, with the limits written in as JSON,
 * into a function for the page, and page_message_guard_script builds that function into a
 * replacement for the handler's postMessage. Both ways take their limits from the same tables, so
 * a change there reaches them together.
 */
#include "shell/message_check.hpp"

#include <fmt/format.h>

#include <string>
#include <utility>

#include "lib/json.hpp"

#include "shell/glib_ptr.hpp"
#include "shell/message_limits.hpp"

namespace kalemo::shell {

namespace {

// Run in the message's own context. A string costs its length and a container its members,
// counted before they are visited, so neither a long string nor a wide array is read through.
// `key` null: any key that is a string passes (the handler's side in the page, which holds no
// key); undefined: the key is not looked at (a call on its way to the side that adds it).
// Each argument's strings are held to the bound its command gives that argument, so a path of
// megabytes is refused here rather than copied and read.
constexpr const char* checker_source = R"js((function (m, key, charLimits, valueLimit, depthLimit, argLimits) {
  if (m === null || typeof m !== 'object' || Array.isArray(m)) return 'refused';
  if (key !== undefined && (typeof m.key !== 'string' || (key !== null && m.key !== key))) return 'refused';
  if (typeof m.cmd !== 'string' || m.cmd.length > 200) return 'malformed';
  const charLimit = charLimits(m.cmd);
  const own = Object.prototype.hasOwnProperty;
  const argBounds = own.call(argLimits, m.cmd) ? argLimits[m.cmd] : {};
  const args = m.args;
  let chars = 0;
  let values = 0;
  const stack = [m];
  const depths = [1];
  const bounds = [Infinity];
  while (stack.length > 0) {
    const v = stack.pop();
    const depth = depths.pop();
    const bound = bounds.pop();
    switch (typeof v) {
      case 'string':
        if (v.length > bound) return 'large';
        chars += v.length + 2;
        break;
      case 'number':
      case 'boolean':
      case 'undefined':
        chars += 1;
        break;
      case 'object': {
        if (v === null) break;
        if (depth > depthLimit) return 'deep';
        const keys = Array.isArray(v) ? null : Object.keys(v);
        const count = keys === null ? v.length : keys.length;
        values += count;
        chars += count + 2;
        if (values > valueLimit) return 'large';
        if (keys === null) {
          for (let i = count - 1; i >= 0; --i) {
            stack.push(v[i]);
            depths.push(depth + 1);
            bounds.push(bound);
          }
        } else {
          for (let i = count - 1; i >= 0; --i) {
            const name = keys[i];
            chars += name.length + 2;
            stack.push(v[name]);
            depths.push(depth + 1);
            bounds.push(v === args && depth === 2 && own.call(argBounds, name) ? argBounds[name] : bound);
          }
        }
        break;
      }
      default:
        return 'malformed';
    }
    if (chars > charLimit) return 'large';
  }
  return 'accepted';
}))js";

// These words are the walker's return values, spelled the same here, in the script and in
// page_message_check_script. An unknown word falls through to refused, so a spelling that drifts
// apart cannot turn into an acceptance.
MessageVerdict verdict_of(const std::string& text) {
    if (text == "accepted") return MessageVerdict::accepted;
    if (text == "malformed") return MessageVerdict::malformed;
    if (text == "deep") return MessageVerdict::too_deep;
    if (text == "large") return MessageVerdict::too_large;
    return MessageVerdict::refused;
}

// The page's command name reaches the limits table as a plain string.
JSCValue* char_limits_function(JSCContext* context) {
    auto* callback = +[](const char* command, gpointer) -> double {
        // A null name is looked up as the empty string, the same lookup that gives the page's
        // script its limit for commands outside the large ones. The result is a double to match
        // the G_TYPE_DOUBLE declared below, since the call goes through that type.
        return static_cast<double>(page_message_char_limit(command ? command : ""));
    };
    return jsc_value_new_function(context, nullptr, G_CALLBACK(callback), nullptr, nullptr, G_TYPE_DOUBLE, 1,
                                  G_TYPE_STRING);
}

}  // namespace

// The default branch would give accepted the malformed text too; page_message_check_script passes
// only the other four.
const char* verdict_text(MessageVerdict verdict) {
    switch (verdict) {
        case MessageVerdict::refused: return refused_message_text;
        case MessageVerdict::too_deep: return call_words::too_deep;
        case MessageVerdict::too_large: return call_words::too_large;
        default: return call_words::malformed;
    }
}

std::string page_message_check_script() {
    Json texts = Json::object();
    // The names are the walker's words, because the script finds its answer with texts[verdict].
    for (auto [name, verdict] :
         {std::pair{"refused", MessageVerdict::refused}, std::pair{"malformed", MessageVerdict::malformed},
          std::pair{"deep", MessageVerdict::too_deep}, std::pair{"large", MessageVerdict::too_large}})
        texts[name] = verdict_text(verdict);
    Json limits = Json::object();
    for (const auto& [command, chars] : page_message_large_commands()) limits[std::string(command)] = chars;
    // Doubled braces come out of fmt as single ones. The walker goes in as an argument, which fmt
    // does not parse again, so its source keeps plain braces. The hasOwnProperty test keeps a
    // command named toString from finding an inherited member instead of a limit.
    return fmt::format(R"js(((check, texts, limits) => {{
  const charLimit = (cmd) => (Object.prototype.hasOwnProperty.call(limits, cmd) ? limits[cmd] : {other});
  return (message, key) => {{
    const verdict = check(message, key, charLimit, {values}, {depth}, {arguments});
    return verdict === 'accepted' ? null : texts[verdict];
  }};
}})({checker}, {texts}, {limits}))js",
                       fmt::arg("texts", texts.dump()), fmt::arg("checker", checker_source),
                       fmt::arg("limits", limits.dump()), fmt::arg("other", page_message_char_limit("")),
                       fmt::arg("values", page_message_value_limit), fmt::arg("depth", page_message_depth_limit),
                       fmt::arg("arguments", page_message_argument_limits()));
}

// The original postMessage is read before it is replaced, so the guarded one can still pass an
// accepted message on. Both the handler and its prototype get the replacement, as a call through
// the prototype would otherwise go past it, and neither property can be written or redefined
// afterwards. Each definition has its own try, so a failure on one owner does not stop the other.
// A refusal is a rejected promise, which callers handle like any failed call.
std::string page_message_guard_script() {
    return fmt::format(R"js((() => {{
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.kf;
  if (!handler) return;
  const refuse = (text) => Promise.reject(new Error(text));
  let guarded;
  if (window === window.top) {{
    const check = {check};
    const post = handler.postMessage;
    guarded = function (message) {{
      const refusal = check(message, null);
      return refusal === null ? post.call(this, message) : refuse(refusal);
    }};
  }} else {{
    guarded = () => refuse({refused});
  }}
  for (const owner of [Object.getPrototypeOf(handler), handler]) {{
    try {{
      Object.defineProperty(owner, 'postMessage', {{ value: guarded, writable: false, configurable: false }});
    }} catch (e) {{}}
  }}
}})();
)js",
                       fmt::arg("check", page_message_check_script()),
                       fmt::arg("refused", Json(refused_message_text).dump()));
}

MessageVerdict check_page_message(JSCValue* message, std::string_view key) {
    // The context is borrowed from the message, so it gets no owning holder.
    JSCContext* context = jsc_value_get_context(message);
    // The walk adds up roughly the length of the JSON text. For {cmd: 'a', key: 'k', args: {}} the
    // outer object costs 3 + 2, its names 5 + 5 + 6, the two strings 3 each and the empty object
    // 2, 29 in all, where the JSON text has 31 characters.
    const GObjectPtr<JSCValue> checker(jsc_context_evaluate(context, checker_source, -1));
    const GObjectPtr<JSCValue> limits(char_limits_function(context));
    const std::string& argument_text = page_message_argument_limits();
    const GObjectPtr<JSCValue> argument_limits(jsc_value_new_from_json(context, argument_text.c_str()));
    // A string_view need not end in a zero byte, which the C call below relies on.
    const std::string key_text(key);
    // Arguments go as pairs of type and value, in the order of the walker's parameters, up to
    // G_TYPE_NONE. Each value must have exactly the C type its tag names, hence the cast to
    // double.
    const GObjectPtr<JSCValue> answer(
        jsc_value_function_call(checker.get(), JSC_TYPE_VALUE, message, G_TYPE_STRING, key_text.c_str(), JSC_TYPE_VALUE,
                                limits.get(), G_TYPE_DOUBLE, static_cast<double>(page_message_value_limit), G_TYPE_INT,
                                page_message_depth_limit, JSC_TYPE_VALUE, argument_limits.get(), G_TYPE_NONE));
    // A value the walk could not finish (an exception) is never accepted.
    const GObjectPtr<JSCException> thrown(jsc_context_get_exception(context));
    if (thrown) {
        jsc_context_clear_exception(context);
        return MessageVerdict::malformed;
    }
    if (!answer || !jsc_value_is_string(answer.get())) return MessageVerdict::malformed;
    const GCharPtr text(jsc_value_to_string(answer.get()));
    return verdict_of(text ? text.get() : "");
}

}  // namespace kalemo::shell
