#include "ui/decision/alert_feed.h"

#include <string>

#include "core/decision/alert_sources.h"
#include "core/model/dates.h"
#include "ui/kit/app_context.h"

namespace jardinor::ui {
namespace {

struct Feed {
  const store::KvStore* kv = nullptr;
  std::vector<std::uint64_t> versions;
  std::string today;
  std::vector<decision::Alert> alerts;
  int priority_count = 0;
};

Feed& feed() {
  static Feed f;
  return f;
}

}  // namespace

const std::vector<decision::Alert>& current_alerts(AppContext& ctx, bool fresh) {
  Feed& f = feed();
  store::KvStore& kv = ctx.kv();
  auto versions = decision::alert_source_versions(kv);
  std::string today = model::today_iso();
  if (fresh || f.kv != &kv || f.versions != versions || f.today != today) {
    const auto sources = decision::gather_alert_sources(ctx.collections());
    f.alerts = decision::compute_alerts(sources.sources, today);
    f.priority_count = decision::priority_alert_count(f.alerts);
    f.kv = &kv;
    f.versions = std::move(versions);
    f.today = std::move(today);
  }
  return f.alerts;
}

void forget_alerts() { feed() = Feed{}; }

int current_priority_alert_count(AppContext& ctx) {
  current_alerts(ctx);
  return feed().priority_count;
}

}  // namespace jardinor::ui
