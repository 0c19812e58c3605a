#include "socks_handshake.h"

#include <arpa/inet.h>

#include "credentials.h"
#include "words.h"

namespace tarnovell::tor {

namespace {

using namespace std::string_view_literals;

constexpr auto kMethodChosen = "\x05\x02"sv;
constexpr auto kNoMethod = "\x05\xff"sv;
constexpr auto kAuthOk = "\x01\x00"sv;
constexpr auto kAuthFailed = "\x01\x01"sv;
constexpr auto kNotSupported = "\x05\x07\x00\x01\x00\x00\x00\x00\x00\x00"sv;

std::uint8_t byte_at(std::string_view s, std::size_t i) {
  return static_cast<std::uint8_t>(s[i]);
}

}  // namespace

SocksHandshake::SocksHandshake(std::string_view password) : password_(password) {}

SocksHandshake::Step SocksHandshake::feed(std::string_view bytes, std::string& reply) {
  reply.clear();
  if (stage_ == Stage::Over || bytes.size() != need_) return Step::Close;
  Step step = take(bytes, reply);
  // Fields of length 0 are complete without a read.
  while (step == Step::More && need_ == 0) step = take({}, reply);
  if (step == Step::Close || step == Step::Done) expect(Stage::Over, 0);
  return step;
}

SocksHandshake::Step SocksHandshake::take(std::string_view b, std::string& reply) {
  switch (stage_) {
    case Stage::Greeting:
      if (byte_at(b, 0) != 5) return Step::Close;
      expect(Stage::Methods, byte_at(b, 1));
      return Step::More;
    case Stage::Methods:
      if (b.find('\x02') == std::string_view::npos) {
        reply.append(kNoMethod);
        return Step::Close;
      }
      reply.append(kMethodChosen);
      expect(Stage::AuthHead, 2);
      return Step::More;
    case Stage::AuthHead:
      auth_version_ = byte_at(b, 0);
      expect(Stage::User, byte_at(b, 1));
      return Step::More;
    case Stage::User:
      user_.assign(b);
      expect(Stage::PassLen, 1);
      return Step::More;
    case Stage::PassLen:
      expect(Stage::Pass, byte_at(b, 0));
      return Step::More;
    case Stage::Pass: {
      // Everything is read before anything is checked. A password that is not UTF-8 is
      // compared as the empty text, which never matches.
      std::string_view given = is_utf8(b) ? b : std::string_view();
      bool user_ok = user_ == kProxyUser;
      bool pass_ok = ct_eq(given, password_);
      if (auth_version_ != 1 || !user_ok || !pass_ok) {
        reply.append(kAuthFailed);
        return Step::Close;
      }
      reply.append(kAuthOk);
      expect(Stage::Request, 4);
      return Step::Authenticated;
    }
    case Stage::Request:
      if (byte_at(b, 0) != 5 || byte_at(b, 1) != 1) {
        reply.append(kNotSupported);
        return Step::Close;
      }
      switch (byte_at(b, 3)) {
        case 1:
          expect(Stage::Ipv4, 4);
          return Step::More;
        case 3:
          expect(Stage::NameLen, 1);
          return Step::More;
        case 4:
          expect(Stage::Ipv6, 16);
          return Step::More;
        default:
          return Step::Close;
      }
    case Stage::Ipv4:
    case Stage::Ipv6: {
      char text[INET6_ADDRSTRLEN];
      int family = stage_ == Stage::Ipv4 ? AF_INET : AF_INET6;
      if (!inet_ntop(family, b.data(), text, sizeof text)) return Step::Close;
      request_.host = text;
      expect(Stage::Port, 2);
      return Step::More;
    }
    case Stage::NameLen:
      expect(Stage::Name, byte_at(b, 0));
      return Step::More;
    case Stage::Name:
      if (!is_utf8(b)) return Step::Close;
      request_.host.assign(b);
      expect(Stage::Port, 2);
      return Step::More;
    case Stage::Port:
      request_.port = static_cast<std::uint16_t>(byte_at(b, 0) << 8 | byte_at(b, 1));
      return Step::Done;
    case Stage::Over:
      break;
  }
  return Step::Close;
}

}  // namespace tarnovell::tor
