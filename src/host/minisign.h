#pragma once
// Checking a downloaded file against a minisign signature. The public key is
// a parameter: the application passes the one fixed at build time, tests
// pass their own. No Qt here.
#include <optional>
#include <string>
#include <string_view>

namespace jardinor::host {

// Accepts a public key as the base64 encoding of its two-line text form (the
// way the build configuration stores it), as the two-line text itself, or as
// the bare key line. Returns the French reason when the file is refused,
// nothing when the signature holds for exactly these bytes.
//
// `signature` is the signature file's text, or its base64 encoding (the form
// update manifests carry). Both the signature over the file and the global
// signature over the trusted comment must hold.
std::optional<std::string> verify_minisign(std::string_view data, std::string_view signature,
                                           std::string_view public_key);

}  // namespace jardinor::host
