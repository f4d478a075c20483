// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/lookup_report.h"

#include <cstdio>
#include <iomanip>
#include <ostream>
#include <sstream>

#include "prefixdb/prefix_file.h"
#include "tools/country_file.h"

namespace tools {

namespace {

// How many of a call's search matches are listed by prefix.
constexpr size_t kListed = 8;

// The first n characters of a UTF-8 text, as the prefix list cuts a name.
std::string FirstChars(const std::string& s, size_t n) {
  // A character is one lead byte plus the continuation bytes (10xxxxxx) after it, so the cut never
  // splits one. Blanks left at the end go too: the first 7 characters of "Bosnia & Herzegovina"
  // give "Bosnia", which can then equal a trimmed record field.
  size_t i = 0;
  for (size_t count = 0; i < s.size() && count < n; ++count) {
    ++i;
    while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
  }
  while (i > 0 && s[i - 1] == ' ') --i;
  return s.substr(0, i);
}

// The prefix record's CQ zone field of a rule, "EU-14".
std::string CqField(const std::string& continent, int cq) {
  // Compared as text with the record's field, so the zero before a one-digit zone matters: zone 5
  // must give "EU-05".
  return continent + (cq < 10 ? "-0" : "-") + std::to_string(cq);
}

// setw holds for the next value only, so the CQ zone is padded and the ITU zone is not: "EU-05,
// ITU 8".
std::string Zones(const std::string& continent, int cq, int itu) {
  std::ostringstream s;
  s << continent << "-" << std::setw(2) << std::setfill('0') << cq << ", ITU " << itu;
  return s.str();
}

void ShowStale(int stale, std::ostream& out) {
  if (stale)
    out << "                " << stale << " stale entr" << (stale == 1 ? "y" : "ies")
        << " passed over: the search file is out of date\n";
}

void ShowSearch(const SearchResult& r, std::ostream& out) {
  out << "  search file:  ";
  if (r.Records.empty()) {
    out << "nothing found (the editor shows \"***** UNKNOWN ******\")\n";
    ShowStale(r.Stale, out);
    return;
  }
  out << r.Records.size() << (r.Records.size() == 1 ? " record: " : " records: ");
  // With 11 matches the first eight are listed and the line ends in "and 3 more".
  for (size_t i = 0; i < r.Records.size() && i < kListed; ++i)
    out << (i ? ", " : "") << r.Records[i].Prefix << " (" << r.Records[i].Number << ")";
  if (r.Records.size() > kListed) out << " and " << r.Records.size() - kListed << " more";
  out << "\n";
  ShowStale(r.Stale, out);
  // Records can be found without any of them leading the call. Longest is then negative and must
  // not be used as an index.
  if (r.Longest < 0) {
    out << "                no prefix found leads the call\n";
    return;
  }
  const FoundRecord& f = r.Records[size_t(r.Longest)];
  out << "                longest prefix " << f.Prefix << ": " << f.Country << ", " << f.CqZone << ", ITU "
      << f.ItuZone << ", " << f.Locator << "\n";
}

// %g keeps up to six significant digits and drops trailing zeros: 5.5 gives "5.5" and 3.0 gives
// "3".
std::string Number(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", v);
  return text;
}

std::string JsonText(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += char(c);
    } else if (c < 0x20 || c == 0x7F) {
      char code[8];
      std::snprintf(code, sizeof code, "\\u%04X", c);
      out += code;
    } else {
      out += char(c);
    }
  }
  return out + "\"";
}

const char* RuleWord(RuleKind kind) {
  switch (kind) {
    case RuleKind::ExactCall: return "exact";
    case RuleKind::Prefix: return "prefix";
    case RuleKind::Mobile: return "mobile";
    case RuleKind::None: break;
  }
  return "none";
}

}  // namespace

// Resolves the call, compares the answer with the search, counts, and only then formats. The
// caller's line is cleared first, so one string can serve a whole log.
bool Reporter::Report(const std::string& call, const SearchResult* search, const std::string& searchProblem,
                      std::string& line) {
  line.clear();
  ++calls_;
  std::optional<CountryAnswer> a;
  if (rules_) a = ResolveCall(*rules_, call, dxcc_);
  const CountryRule* rule = a ? a->Rule : nullptr;
  // Null both when the call was not searched and when no record's prefix leads it.
  const FoundRecord* found = search && search->Longest >= 0 ? &search->Records[size_t(search->Longest)] : nullptr;
  if (rule) ++resolved_;
  // Stays empty unless the call was searched and a rule decided it. Text then has no verdict line,
  // tsv an empty field and json a null.
  std::optional<bool> same;
  if (search && rule) {
    // Counted even when found is null, so a search without a leading prefix is a disagreement and
    // not a gap in the figures.
    ++compared_;
    // The same entity in the same zones: a record that names the country
    // but not the zones of an exact call or an area does not agree.
    const bool entity =
        found && found->Country == FirstChars(rules_->Entities[rule->Entity].Name, prefixdb::kCountryWidth);
    same = entity && found->CqZone == CqField(rule->Continent, rule->CqZone) &&
           found->ItuZone == std::to_string(rule->ItuZone);
    // Adds 0 or 1. An agreement in zones requires the entity too, so agree_ never exceeds
    // sameEntity_, nor sameEntity_ compared_.
    agree_ += *same;
    sameEntity_ += entity;
  }
  switch (format_) {
    case Format::Text: Text(call, search, searchProblem, a, same, line); break;
    case Format::Tsv: Tsv(call, found, a, same, line); break;
    case Format::Json: Json(call, found, a, same, line); break;
  }
  // With a country file, a is set and its answer alone decides; the search counts only without
  // one. A Mobile answer is a success even without a rule, though resolved_ counts rules only.
  return rules_ ? a->Rule || a->Kind == RuleKind::Mobile : found != nullptr;
}

std::string Reporter::Closing(bool summary) const {
  std::ostringstream s;
  if (format_ == Format::Text && calls_ > 1 && rules_) {
    s << calls_ << " calls; the country file resolves " << resolved_;
    // Guards the division below. The share is taken in floating point: 2 of 3 gives 66.7%.
    if (compared_ > 0)
      s << "; the editor's search agrees with it on " << agree_ << " of them (" << std::fixed << std::setprecision(1)
        << 100.0 * agree_ / compared_ << "%)";
    s << "\n";
  }
  // The summary's count is of the entity alone; the zones as well are
  // the line before.
  if (summary)
    s << "agree in entity and zones " << agree_ << " of " << compared_ << "\n"
      << "agree " << sameEntity_ << " of " << compared_ << "\n";
  return s.str();
}

void Reporter::Text(const std::string& call, const SearchResult* search, const std::string& searchProblem,
                    const std::optional<CountryAnswer>& a, std::optional<bool> same, std::string& line) const {
  std::ostringstream out;
  out << call << "\n";
  if (search) ShowSearch(*search, out);
  else out << "  search file:  not searched (" << searchProblem << ")\n";
  if (!a) {
    out << "  country file: not read (" << countryProblem_ << ")\n";
  } else if (a->Rule) {
    const CountryEntity& e = rules_->Entities[a->Rule->Entity];
    out << "  country file: " << e.Name << ", " << Zones(a->Rule->Continent, a->Rule->CqZone, a->Rule->ItuZone)
        << ", " << LocatorOf(a->Rule->Latitude, a->Rule->EastLongitude) << "\n"
        << "                by " << DescribeRule(*rules_, *a) << "\n";
  } else {
    out << "  country file: " << DescribeRule(*rules_, *a) << "\n";
  }
  if (same) out << (*same ? "  the two agree\n" : "  the two differ\n");
  line = out.str();
}

// The fields a rule decides, built once a rule: a log asks for the same
// few hundred entities again and again.
// also: the other entity of an ambiguous key, which follows from the rule.
const std::string& Reporter::Fields(const CountryRule& r, const CountryRule* also) {
  // The rule's number is its distance from the start of the table, so r must be an element of
  // rules_->Rules itself and never a copy.
  const size_t n = size_t(&r - rules_->Rules.data());
  // Sized once, at the first request, so references returned earlier stay valid while the rule
  // table keeps its size. The text form never gets here and holds no cache.
  if (fields_.size() != rules_->Rules.size()) fields_.assign(rules_->Rules.size(), std::string());
  std::string& f = fields_[n];
  // A built entry is never empty, since tsv starts it with a tab and json with a comma. Empty
  // therefore means not built yet.
  if (!f.empty()) return f;
  const CountryEntity& e = rules_->Entities[r.Entity];
  const char* rule = r.Exact ? "exact" : "prefix";
  // Number 0 stands for none: an empty field in tsv, null in json.
  const std::string dxcc = e.Dxcc ? std::to_string(e.Dxcc) : std::string();
  const std::string locator = LocatorOf(r.Latitude, r.EastLongitude);
  if (format_ == Format::Tsv) {
    // Seven fields here and the rule after them make eight, each led by its tab. Tsv writes eight
    // tabs for a call without a rule, so a column added here must be added there too.
    for (const std::string& x : {Visible(e.Name), std::to_string(r.CqZone), std::to_string(r.ItuZone), r.Continent,
                                 locator, dxcc, Number(r.UtcOffset)})
      (f += '\t') += x;
    ((f += '\t') += rule) += ' ' + Visible(r.Item);
    if (also) f += "; ambiguous: also " + Visible(rules_->Entities[also->Entity].Name);
  } else {
    f = ",\"entity\":" + JsonText(e.Name) + ",\"cq\":" + std::to_string(r.CqZone) +
        ",\"itu\":" + std::to_string(r.ItuZone) + ",\"continent\":" + JsonText(r.Continent) +
        ",\"locator\":" + JsonText(locator) + ",\"dxcc\":" + (dxcc.empty() ? "null" : dxcc) +
        ",\"utc\":" + Number(r.UtcOffset) + ",\"rule\":\"" + rule + "\",\"item\":" + JsonText(r.Item);
    if (also)
      f += ",\"ambiguous\":{\"entity\":" + JsonText(rules_->Entities[also->Entity].Name) +
           ",\"item\":" + JsonText(also->Item) + "}";
  }
  return f;
}

void Reporter::Tsv(const std::string& call, const FoundRecord* found, const std::optional<CountryAnswer>& a,
                   std::optional<bool> same, std::string& line) {
  // Twelve columns in every line: the call, eight from the country file, and the search's prefix,
  // its country and the verdict.
  line += call;
  if (a && a->Rule) line += Fields(*a->Rule, a->Also);
  else (line += "\t\t\t\t\t\t\t\t") += a ? RuleWord(a->Kind) : "";
  (line += '\t') += found ? found->Prefix : "";
  (line += '\t') += found ? Visible(found->Country) : "";
  (line += '\t') += same ? (*same ? "yes" : "no") : "";
  line += '\n';
}

void Reporter::Json(const std::string& call, const FoundRecord* found, const std::optional<CountryAnswer>& a,
                    std::optional<bool> same, std::string& line) {
  // The object is left open because Fields brings its own leading comma. Without a rule only
  // entity and rule are written, so cq, itu and the other rule fields are absent, not null.
  line += "{\"call\":" + JsonText(call);
  if (a && a->Rule) line += Fields(*a->Rule, a->Also);
  else line += std::string(",\"entity\":null,\"rule\":") + (a ? JsonText(RuleWord(a->Kind)) : "null");
  line += ",\"search\":";
  if (found)
    line += "{\"prefix\":" + JsonText(found->Prefix) + ",\"entity\":" + JsonText(found->Country) +
            ",\"cq\":" + JsonText(found->CqZone) + ",\"itu\":" + JsonText(found->ItuZone) +
            ",\"locator\":" + JsonText(found->Locator) + "}";
  else line += "null";
  line += std::string(",\"agree\":") + (same ? (*same ? "true" : "false") : "null") + "}\n";
}

}  // namespace tools
