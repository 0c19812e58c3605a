// A message from the page, as the window hands it on: reading it never crashes and leaves no
// byte of its text; what the strict reader accepts, the library's own parser reads to the same
// value, and what it refuses for its syntax, that parser refuses too. Every binding mode of the
// arguments then agrees with the others on each key the call carries.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/json.h"
#include "platform/bridge_message.h"
#include "session/command_call.h"

namespace {

using namespace tarnovell;

void check(bool ok) {
  if (!ok) std::abort();
}

// The same value of the same types all the way down.
bool same(const Json& a, const Json& b) {
  if (a.type() != b.type() || a.size() != b.size()) return false;
  if (a.is_object()) {
    for (auto ia = a.begin(), ib = b.begin(); ia != a.end(); ++ia, ++ib)
      if (ia.key() != ib.key() || !same(*ia, *ib)) return false;
    return true;
  }
  if (a.is_array()) {
    for (std::size_t i = 0; i < a.size(); ++i)
      if (!same(a[i], b[i])) return false;
    return true;
  }
  return a == b;
}

// The strict reader against the library's parser, which keeps the last of repeated keys, has
// no depth limit and skips a byte-order mark: the three refusals only the strict reader makes.
// That parser also ends the text at a zero byte, which JSON has no place for.
void compare_readers(std::string_view text) {
  auto ours = parse_json_strict(text);
  if (text.find('\0') != std::string_view::npos) {
    check(!ours);
    return;
  }
  Json theirs = Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
  if (ours) {
    check(!theirs.is_discarded() && same(*ours, theirs));
    wipe_json_strings(*ours);
  } else if (!theirs.is_discarded()) {
    const std::string& why = ours.error().what;
    check(why == "repeated key" || why == "nested too deeply" || why == "byte-order mark");
  }
}

// Each mode of reading one key, and what the modes must agree on.
void read_key(const CommandArgs& a, const std::string& key) {
  auto text = a.text(key);
  auto secret = a.secret(key);
  check(bool(text) == bool(secret));
  if (text) check(secret->view() == *text);
  auto opt_text = a.optional_text(key);
  auto opt_secret = a.optional_secret(key);
  check(bool(opt_text) == bool(opt_secret));
  if (text) check(opt_text && opt_text->value() == *text);
  if (opt_text && opt_text->has_value()) check(text && **opt_text == *text);

  auto u64 = a.unsigned64(key);
  auto u32 = a.unsigned32(key);
  auto number = a.number(key);
  if (u32) check(u64 && *u64 == *u32);
  auto u16 = a.unsigned16(key);
  if (u16) check(u32 && *u32 == *u16);
  if (u32 && *u32 <= 0xffff) check(bool(u16));
  if (u64) check(bool(number));
  auto opt_u64 = a.optional_unsigned64(key);
  if (u64) check(opt_u64 && opt_u64->value() == *u64);

  auto flag = a.boolean(key);
  auto opt_flag = a.optional_bool(key);
  if (flag) check(opt_flag && opt_flag->value() == *flag);
  auto list = a.text_list(key);
  auto opt_list = a.optional_text_list(key);
  if (list) check(opt_list && opt_list->value() == *list);

  auto required = a.required(key);
  if (text || u64 || flag || list || number) check(bool(required));
  auto whole = a.structured<std::string>(key, [](const Json& v) -> JsonResult<std::string> {
    if (!v.is_object()) return unexpected(JsonError{"not an object"});
    return json_compact(v);
  });
  check(bool(whole) == (required && (*required)->is_object()));
  // A refusal names the key (unless the key itself reads as a placeholder of the text).
  if (key.find('{') == std::string::npos) {
    for (const AppError* e : {text ? nullptr : &text.error(), u64 ? nullptr : &u64.error(),
                              flag ? nullptr : &flag.error(), list ? nullptr : &list.error()})
      if (e) check(e->display().find(key) != std::string::npos);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 16384) return 0;
  std::string text(reinterpret_cast<const char*>(data), size);
  compare_readers(text);

  auto message = platform::read_bridge_message(text);
  for (char c : text) check(c == 0);  // the text is overwritten, read or refused
  if (!message) return 0;
  Json& args = message->args;
  CommandArgs a(message->cmd, args);
  std::vector<std::string> keys = {"password", "phrase", "network", "keys", "goal"};
  if (args.is_object())
    for (auto it = args.begin(); it != args.end(); ++it) keys.push_back(it.key());
  for (const auto& k : keys) read_key(a, k);
  wipe_json_strings(args);
  return 0;
}
