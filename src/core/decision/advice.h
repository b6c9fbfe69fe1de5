#pragma once
// The rules-based adviser: every alert again with the standard action of its
// domain, plus rules of its own on the quality, logistics and processing
// registers, nursery emergence, yields and cumulative losses. Pure.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/decision/alerts.h"
#include "core/model/record.h"

namespace jardinor::decision {

struct Advice {
  std::string id;
  std::string priorite;
  std::string domaine;
  std::string titre;
  std::string explication;     // the finding
  std::string recommandation;  // the proposed action
};

// The rows of the three operational registers (any object row; a register
// that could not be read is passed empty).
struct OperationalRows {
  const Collection* qualite = nullptr;
  const Collection* logistique = nullptr;
  const Collection* transformation = nullptr;
};

// The standard action for an alert's domain.
std::string domain_recommendation(std::string_view domaine);

// A lot quantity as a person typed it: numbers as they are; texts without
// white space, first comma as the decimal point; anything else unreadable.
std::optional<double> lot_quantity_value(const Record& value);

std::vector<Advice> compute_advice(const OperationalRows& rows, const AlertSources& sources,
                                   const std::vector<Alert>& alerts);

// Advice counters: one per priority.
struct AdviceCounts {
  int urgent = 0, attention = 0, information = 0;
};
AdviceCounts count_advice(const std::vector<Advice>& items);

}  // namespace jardinor::decision
