/*
 * Turns a manifest text into an offered update, or a reason for refusing it, and holds the version
 * ordering those decisions rest on. read_manifest compares versions first and looks at the
 * platform entry only when the manifest's is newer. check_signed_version then ties the announced
 * version to the one in the signature's trusted comment, using the same comparison.
 * DownloadProgress is separate: it keeps running totals between events and expects Started before
 * the others.
 */
#include "host/update_manifest.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "host/minisign.h"
#include "host/network_policy.h"

namespace jardinor::host {
namespace {

struct Version {
  std::vector<std::uint64_t> core;   // major, minor, patch (missing parts are 0)
  std::vector<std::string> pre;      // pre-release identifiers; empty for a release
};

bool all_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Empty pieces are kept, so "1..2" gives "1", "" and "2" and the callers can refuse the empty one.
// Even an empty input gives one piece.
std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    auto pos = s.find(sep, start);
    parts.push_back(s.substr(start, pos == std::string_view::npos ? std::string_view::npos : pos - start));
    if (pos == std::string_view::npos) break;
    start = pos + 1;
  }
  return parts;
}

std::optional<Version> parse_version(std::string_view s) {
  if (!s.empty() && (s.front() == 'v' || s.front() == 'V')) s.remove_prefix(1);
  // Cut before the dash is looked for, so a dash inside the build data, as in "1.0.0+a-b", does
  // not start a pre-release.
  if (auto plus = s.find('+'); plus != std::string_view::npos) s = s.substr(0, plus);  // build data: ignored
  Version v;
  std::string_view core = s;
  if (auto dash = s.find('-'); dash != std::string_view::npos) {
    core = s.substr(0, dash);
    for (auto id : split(s.substr(dash + 1), '.')) {
      if (id.empty()) return std::nullopt;
      v.pre.emplace_back(id);
    }
  }
  auto parts = split(core, '.');
  if (parts.empty() || parts.size() > 3) return std::nullopt;
  for (auto p : parts) {
    // At most nine digits per part, which keeps std::stoull from overflowing and throwing.
    if (!all_digits(p) || p.size() > 9) return std::nullopt;
    v.core.push_back(std::stoull(std::string(p)));
  }
  // Pads to three parts, so "v1.1" equals "1.1.0" and compare_versions can index all three.
  v.core.resize(3, 0);
  return v;
}

int sign(int x) { return (x > 0) - (x < 0); }

int compare_pre(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  // A release is newer than any of its pre-releases.
  if (a.empty() || b.empty()) return a.empty() == b.empty() ? 0 : (a.empty() ? 1 : -1);
  for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
    const bool an = all_digits(a[i]), bn = all_digits(b[i]);
    if (an && bn) {
      // Compares digit strings without converting them, so long ones cannot overflow: "9" is
      // shorter than "10" and therefore smaller.
      if (a[i].size() != b[i].size()) return a[i].size() < b[i].size() ? -1 : 1;
      if (int c = a[i].compare(b[i])) return sign(c);
    } else if (an != bn) {
      return an ? -1 : 1;  // numeric identifiers sort first
    } else if (int c = a[i].compare(b[i])) {
      return sign(c);
    }
  }
  // When the shared identifiers are equal, the longer list is newer: "beta" comes before "beta.1".
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// A field of another type reads as empty, just like a missing one.
std::string text_field(const Record& r, const char* name) {
  auto it = r.find(name);
  return it != r.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

std::optional<int> compare_versions(std::string_view a, std::string_view b) {
  auto va = parse_version(a), vb = parse_version(b);
  if (!va || !vb) return std::nullopt;
  for (int i = 0; i < 3; ++i)
    if (va->core[i] != vb->core[i]) return va->core[i] < vb->core[i] ? -1 : 1;
  return compare_pre(va->pre, vb->pre);
}

ManifestReading read_manifest(std::string_view text, std::string_view current_version, std::string_view target,
                              bool plain_http_allowed) {
  ManifestReading out;
  // Parsing without exceptions: malformed text yields a discarded value, tested next.
  Record manifest = Record::parse(text.begin(), text.end(), nullptr, false);
  if (manifest.is_discarded() || !manifest.is_object()) {
    out.error = "la réponse du serveur de mises à jour n'est pas un manifeste lisible";
    return out;
  }
  const std::string version = text_field(manifest, "version");
  auto order = compare_versions(version, current_version);
  if (!order) {
    out.error = "le manifeste de mise à jour ne donne pas de version lisible";
    return out;
  }
  // Neither update nor error is set, so ok() is true and the caller sees that nothing newer
  // exists.
  if (*order <= 0) return out;  // nothing newer

  const Record* entry = nullptr;
  if (auto platforms = manifest.find("platforms"); platforms != manifest.end() && platforms->is_object()) {
    // `entry` points into `manifest`, so its fields have to be copied out before the manifest is
    // moved into u.raw below.
    if (auto it = platforms->find(std::string(target)); it != platforms->end() && it->is_object()) entry = &*it;
  }
  if (!entry) {
    out.error = "la version " + version + " n'est pas publiée pour cet ordinateur";
    return out;
  }
  Update u;
  u.version = version;
  if (!u.version.empty() && (u.version.front() == 'v' || u.version.front() == 'V')) u.version.erase(0, 1);
  u.current_version = std::string(current_version);
  u.date = text_field(manifest, "pub_date");
  u.body = text_field(manifest, "notes");
  u.url = text_field(*entry, "url");
  u.signature = text_field(*entry, "signature");
  if (!address_allowed(u.url, plain_http_allowed)) {
    out.error = "le manifeste de mise à jour ne donne pas d'adresse de téléchargement valable";
    return out;
  }
  if (u.signature.empty()) {
    out.error = "le manifeste de mise à jour ne donne pas de signature";
    return out;
  }
  u.raw = std::move(manifest);
  out.update = std::move(u);
  return out;
}

std::optional<std::string> check_signed_version(std::string_view trusted_comment, std::string_view announced,
                                                std::string_view current_version) {
  const std::string signed_as = signed_version(trusted_comment);
  // Also establishes that both versions can be read, which the dereference further down depends
  // on.
  if (signed_as.empty() || !compare_versions(signed_as, current_version))
    return std::string("la signature ne nomme pas la version publiée");
  auto plain = [](std::string_view v) {
    if (!v.empty() && (v.front() == 'v' || v.front() == 'V')) v.remove_prefix(1);
    return std::string(v);
  };
  // An unreadable announced version gives an empty optional, which differs from 0 and is refused
  // too.
  if (compare_versions(signed_as, announced) != 0)
    return "la signature est celle de la version " + plain(signed_as) + ", et non de la version " + plain(announced) +
           " annoncée";
  if (*compare_versions(signed_as, current_version) <= 0)
    return "la version signée " + plain(signed_as) + " n'est pas plus récente que la version installée " +
           plain(current_version);
  return std::nullopt;
}

std::optional<int> DownloadProgress::on_event(const DownloadEvent& event) {
  switch (event.kind) {
    case DownloadEvent::Started:
      // An unknown length is stored as 0, which also avoids a division by zero in Progress.
      total_ = event.content_length.value_or(0);
      received_ = 0;
      return std::nullopt;
    case DownloadEvent::Progress: {
      received_ += event.chunk_length;
      if (total_ == 0) return std::nullopt;
      const double pct = std::round(static_cast<double>(received_) / static_cast<double>(total_) * 100.0);
      // Rounding can reach 100 early: 996 of 1000 bytes is 99.6, rounded to 100 and held at 99
      // until Finished.
      return static_cast<int>(std::min(99.0, pct));
    }
    case DownloadEvent::Finished:
      return 100;
  }
  return std::nullopt;
}

}  // namespace jardinor::host
