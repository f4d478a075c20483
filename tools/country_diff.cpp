// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/country_diff.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <ostream>
#include <sstream>

#include "tools/country_file.h"
#include "tools/country_rules.h"
#include "tools/geo_options.h"
#include "tools/input_file.h"

namespace tools {

namespace fs = std::filesystem;

namespace {

const char* const kUsage =
    "usage: mrdn-prefix diff OLD NEW [--calls FILE]\n"
    "  What the country file NEW changes against OLD (cty.dat or cty.csv form):\n"
    "  entities added, removed or renamed (an entity is known by its main\n"
    "  prefix), prefixes and exact calls added, removed or moved to another\n"
    "  entity, and their zones, continent or locator changed. --calls FILE:\n"
    "  which of the calls in FILE (one a line, # comments) change entity or\n"
    "  zones.\n";

std::optional<CountryRules> Read(const std::string& name, std::ostream& err) {
  std::error_code ec;
  if (fs::is_directory(name, ec)) {
    err << "mrdn-prefix: diff: " << name << " is a folder, not a country file\n";
    return std::nullopt;
  }
  // Within the bounds every command keeps (a gzipped file unpacked).
  std::string text;
  if (std::string problem = ReadBoundedInput(name, kCountryFileLimits, text, std::cin); !problem.empty()) {
    err << "mrdn-prefix: diff: " << problem << "\n";
    return std::nullopt;
  }
  try {
    return ParseCountryRules(text, fs::path(name).filename().string());
  } catch (const CountryRulesError& e) {
    err << "mrdn-prefix: diff: " << Visible(e.message) << "\n";
  }
  return std::nullopt;
}

const CountryEntity& EntityOf(const CountryRules& r, const CountryRule& rule) { return r.Entities[rule.Entity]; }

// An entity's key across releases: its main prefix, WAE mark included.
std::string KeyOf(const CountryEntity& e) { return (e.WaeOnly ? "*" : "") + e.MainPrefix; }

std::string Where(const CountryRule& r) {
  char cq[8];
  std::snprintf(cq, sizeof cq, "%02d", r.CqZone);
  return r.Continent + "-" + cq + ", ITU " + std::to_string(r.ItuZone) + ", " +
         LocatorOf(r.Latitude, r.EastLongitude);
}

std::string Key(const CountryRule& r) { return (r.Exact ? "=" : "") + r.Text; }

// The first rule of each key, in the file's order.
std::vector<const CountryRule*> Indexed(const CountryRules& r, std::map<std::string, const CountryRule*>& byKey) {
  std::vector<const CountryRule*> order;
  for (const CountryRule& rule : r.Rules)
    if (byKey.emplace(Key(rule), &rule).second) order.push_back(&rule);
  return order;
}

struct Answer {
  std::string key, entity, zones;  // a renamed entity is the same key
};

Answer AnswerOf(const CountryRules& r, const std::string& call) {
  const CountryAnswer a = ResolveCall(r, call);
  if (!a.Rule) return {"", a.Kind == RuleKind::Mobile ? "(mobile)" : "(none)", ""};
  char cq[8];
  std::snprintf(cq, sizeof cq, "%02d", a.Rule->CqZone);
  return {KeyOf(EntityOf(r, *a.Rule)), EntityOf(r, *a.Rule).Name,
          a.Rule->Continent + "-" + cq + ", ITU " + std::to_string(a.Rule->ItuZone)};
}

// The counts of a diff, for its last line.
struct DiffCounts {
  int entitiesAdded = 0, entitiesRemoved = 0, renamed = 0;
  int added = 0, removed = 0, moved = 0, changed = 0;
};

// Entities, known by their main prefix: one line for each added, renamed
// and removed.
void DiffEntities(const CountryRules& before, const CountryRules& after, std::ostream& out, DiffCounts& n) {
  std::map<std::string, const CountryEntity*> oldEntities, newEntities;
  for (const CountryEntity& e : before.Entities) oldEntities.emplace(KeyOf(e), &e);
  for (const CountryEntity& e : after.Entities) newEntities.emplace(KeyOf(e), &e);
  for (const CountryEntity& e : after.Entities) {
    const auto it = oldEntities.find(KeyOf(e));
    if (it == oldEntities.end()) {
      out << "entity added:   " << KeyOf(e) << " " << e.Name << "\n";
      ++n.entitiesAdded;
    } else if (it->second->Name != e.Name) {
      out << "entity renamed: " << KeyOf(e) << " " << it->second->Name << " -> " << e.Name << "\n";
      ++n.renamed;
    }
  }
  for (const CountryEntity& e : before.Entities)
    if (!newEntities.count(KeyOf(e))) {
      out << "entity removed: " << KeyOf(e) << " " << e.Name << "\n";
      ++n.entitiesRemoved;
    }
}

// Prefixes and exact calls: one line for each added, moved to another
// entity, changed in its zones and removed.
void DiffRules(const CountryRules& before, const CountryRules& after, std::ostream& out, DiffCounts& n) {
  std::map<std::string, const CountryRule*> oldKeys, newKeys;
  const std::vector<const CountryRule*> oldOrder = Indexed(before, oldKeys), newOrder = Indexed(after, newKeys);
  for (const CountryRule* r : newOrder) {
    const auto it = oldKeys.find(Key(*r));
    const CountryEntity& e = EntityOf(after, *r);
    if (it == oldKeys.end()) {
      out << "added:   " << Key(*r) << " " << e.Name << ", " << Where(*r) << "\n";
      ++n.added;
      continue;
    }
    const CountryRule& o = *it->second;
    const CountryEntity& oe = EntityOf(before, o);
    if (KeyOf(oe) != KeyOf(e)) {
      out << "moved:   " << Key(*r) << " " << oe.Name << " -> " << e.Name << "\n";
      ++n.moved;
    } else if (Where(o) != Where(*r)) {
      out << "changed: " << Key(*r) << " " << e.Name << ": " << Where(o) << " -> " << Where(*r) << "\n";
      ++n.changed;
    }
  }
  for (const CountryRule* r : oldOrder)
    if (!newKeys.count(Key(*r))) {
      out << "removed: " << Key(*r) << " " << EntityOf(before, *r).Name << "\n";
      ++n.removed;
    }
}

// Each call of the list (one a line, # comments) whose entity or zones
// the new file changes; false when the list could not be read.
bool DiffCalls(const CountryRules& before, const CountryRules& after, std::istream& calls, std::ostream& out) {
  int looked = 0, differ = 0;
  for (std::string line; std::getline(calls, line);) {
    const std::string call = UpperCase(TrimSpace(line));
    if (call.empty() || call[0] == '#' || call.size() > 64) continue;
    ++looked;
    const Answer o = AnswerOf(before, call), n = AnswerOf(after, call);
    if (o.key == n.key && (o.key.empty() ? o.entity == n.entity : o.zones == n.zones)) continue;
    ++differ;
    out << "your call " << Visible(call) << ": " << o.entity << (o.zones.empty() ? "" : ", " + o.zones) << " -> "
        << n.entity << (n.zones.empty() ? "" : ", " + n.zones) << "\n";
  }
  if (calls.bad()) return false;
  out << differ << " of your " << looked << " calls change entity or zones\n";
  return true;
}

}  // namespace

int RunDiff(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  ParsedOptions parsed;
  if (!ParseCommandOptions("diff", args, {{"calls", required_argument, nullptr, 'c'}}, "c:", kUsage, parsed, err))
    return 2;
  if (parsed.Help) {
    out << kUsage;
    return 0;
  }
  if (parsed.Operands.size() != 2) {
    err << "mrdn-prefix: diff: give the old and the new country file\n" << kUsage;
    return 2;
  }
  std::string callsFile;
  for (const auto& [option, value] : parsed.Options) callsFile = value;
  const std::optional<CountryRules> before = Read(parsed.Operands[0], err);
  const std::optional<CountryRules> after = before ? Read(parsed.Operands[1], err) : std::nullopt;
  if (!before || !after) return 1;
  std::ifstream calls;
  if (!callsFile.empty()) {
    std::error_code ec;
    if (!fs::is_directory(callsFile, ec)) calls.open(callsFile, std::ios::binary);
    if (!calls.is_open()) {
      err << "mrdn-prefix: diff: cannot open " << callsFile << ": "
          << (fs::is_directory(callsFile, ec) ? "it is a folder" : std::strerror(errno)) << "\n";
      return 1;
    }
  }

  DiffCounts n;
  DiffEntities(*before, *after, out, n);
  DiffRules(*before, *after, out, n);
  out << n.entitiesAdded << " entities added, " << n.entitiesRemoved << " removed, " << n.renamed << " renamed; "
      << n.added << " prefixes and calls added, " << n.removed << " removed, " << n.moved << " moved, " << n.changed
      << " changed\n";
  if (calls.is_open() && !DiffCalls(*before, *after, calls, out)) {
    err << "mrdn-prefix: diff: cannot read " << callsFile << "\n";
    return 1;
  }
  return 0;
}

}  // namespace tools
