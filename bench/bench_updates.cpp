// The update service on a 32 MB installer: the signature check alone, and
// the whole download + check from a server on 127.0.0.1 (the installer
// runner does nothing).
#include <benchmark/benchmark.h>
#include <sodium.h>

#include <QCoreApplication>

#include "../tests/host/test_http_server.h"
#include "host/minisign.h"
#include "host/updater.h"

using namespace jardinor;

namespace {

std::string b64(const std::string& bytes) {
  std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  // The length given by sodium counts a closing zero byte, which must not stay in the text. Three
  // bytes encode to four characters, the reported length is 5, and this cuts it back to 4.
  out.resize(out.size() - 1);
  return out;
}

// A key pair and a prehashed signature in minisign's format.
struct Signed {
  // data holds raw bytes and public_key a two-line text. signature is a whole signature file
  // encoded in base64 once more.
  std::string data, public_key, signature;
};

const Signed& installer() {
  static const Signed s = [] {
    // A negative value is the only failure; sodium returns 1 when it was already initialised.
    if (sodium_init() < 0) std::abort();
    Signed out;
    out.data.resize(32u << 20);
    randombytes_buf(out.data.data(), out.data.size());
    unsigned char pk[crypto_sign_PUBLICKEYBYTES], sk[crypto_sign_SECRETKEYBYTES];
    crypto_sign_keypair(pk, sk);
    std::string id(8, '\0');
    randombytes_buf(id.data(), id.size());
    // The two letters, the 8-byte id and the 32-byte key make 42 bytes, or 56 characters of
    // base64. The same id goes into the signature below, since it tells which key signed.
    out.public_key = "untrusted comment: minisign public key\n" +
                     b64("Ed" + id + std::string(reinterpret_cast<char*>(pk), sizeof pk)) + "\n";
    unsigned char digest[64], sig[64], global[64];
    // The signature covers this 64-byte digest, not the 32 MB themselves. The "ED" in the
    // signature line announces that, while the key keeps "Ed".
    crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(out.data.data()),
                       out.data.size(), nullptr, 0);
    crypto_sign_detached(sig, nullptr, digest, sizeof digest, sk);
    const std::string comment = "timestamp:0\tfile:bench";
    // The second signature covers the 64 bytes of the first followed by the comment text, without
    // its "trusted comment: " label. The comment written into the file must therefore be this same
    // string, byte for byte.
    std::string signed_comment(reinterpret_cast<char*>(sig), sizeof sig);
    signed_comment += comment;
    crypto_sign_detached(global, nullptr, reinterpret_cast<const unsigned char*>(signed_comment.data()),
                         signed_comment.size(), sk);
    out.signature = b64("untrusted comment: bench\n" + b64("ED" + id + std::string(reinterpret_cast<char*>(sig), 64)) +
                        "\ntrusted comment: " + comment + "\n" + b64(std::string(reinterpret_cast<char*>(global), 64)) +
                        "\n");
    return out;
  }();
  return s;
}

void BM_VerifySignature32MB(benchmark::State& state) {
  const Signed& s = installer();
  for (auto _ : state) {
    // The result holds a message when the signature is refused and is empty when it is accepted.
    auto refused = host::verify_minisign(s.data, s.signature, s.public_key);
    if (refused) state.SkipWithError(refused->c_str());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(s.data.size()));
}
BENCHMARK(BM_VerifySignature32MB)->Unit(benchmark::kMillisecond);

void BM_DownloadAndVerify32MB(benchmark::State& state) {
  int argc = 1;
  char name[] = "bench_updates";
  char* argv[] = {name, nullptr};
  // BENCHMARK_MAIN creates no Qt application, so one is made here for the server and the download.
  // Qt keeps references to argc and argv, which is why they are declared first and outlive it.
  QCoreApplication app(argc, argv);
  const Signed& s = installer();
  jardinor::testing::TestHttpServer server;
  server.set("/j.deb", {200, s.data});
  host::set_installer_runner([](const host::InstallRequest&) { return host::InstallOutcome{true, {}}; });
  host::Update update;
  update.url = server.url("/j.deb");
  update.signature = s.signature;
  const host::UpdaterConfig config{{}, s.public_key, "1.0.4", "linux-x86_64"};
  for (auto _ : state) {
    int events = 0;
    auto error = host::download_and_install(config, update, [&](const host::DownloadEvent&) { ++events; });
    if (error) state.SkipWithError(error->c_str());
    // Overwritten on each pass, so the report shows the number of events of the last download, not
    // a sum.
    state.counters["events"] = events;
  }
  // The runner is set outside any object and would otherwise stay in place after this function.
  host::set_installer_runner({});
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(s.data.size()));
}
BENCHMARK(BM_DownloadAndVerify32MB)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
