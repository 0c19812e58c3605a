// Request heads on the HTTP CONNECT proxy from any local client: reading never crashes, cuts the
// same head the same way however the bytes arrive, and accepts only a head with the credential.
#include <cstdlib>
#include <memory>

#include "connect_head.h"
#include "fuzz_input.h"
#include "words.h"

namespace {

const std::string kCredential = "Basic dGFybm92ZWxsOjAwMTEyMjMzNDQ1NTY2Nzc4ODk5YWFiYmNjZGRlZWZm";

std::optional<tarnovell::tor::ConnectTarget> read_head(std::string_view text, std::size_t chunk) {
  tarnovell::fuzz::ChunkedSource source(text, chunk);
  auto reader = std::make_unique<tarnovell::tor::HeadReader>();
  reader->source = [&](char* buf, std::size_t n) { return source.read(buf, n); };
  return tarnovell::tor::read_connect_head(*reader, kCredential);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto in = tarnovell::fuzz::tor_fuzz_input(data, size, 1024);
  auto whole = read_head(in.body, in.body.size() + 1);
  auto cut = read_head(in.body, in.chunk);
  if (whole.has_value() != cut.has_value()) std::abort();
  if (!whole) return 0;
  if (whole->host != cut->host || whole->port != cut->port) std::abort();
  if (!tarnovell::tor::is_utf8(whole->host)) std::abort();
  if (!whole->host.empty() && (whole->host.front() == '[' || whole->host.back() == ']')) {
    std::abort();
  }
  if (in.body.find(kCredential) == std::string::npos) std::abort();
  return 0;
}
