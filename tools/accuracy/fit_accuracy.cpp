// fit-accuracy: the automatic fit on the imperfect corpus, a Markdown table
// by kind per seed set and the silent wrong answers one per line.
//
//   fit-accuracy [--seed-set N]... [--count-per-kind N] [--max-samples N]
//                [--jobs N] [--kind NAME]... [--list FILE]
//
// Defaults: seed sets 1 and 2, 20 profiles per kind, at most 20000 samples,
// one fit per processor at a time, every kind. The aperture kind runs a
// second time with its aperture handed to the fit where the automatic fit's
// options take one. --list writes every outcome, one tab-separated line
// each, into FILE (the seed set in the file name's place of "%u", or
// appended). Exits with 1 when a kind misses its criterion.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "accuracy.h"

namespace {

using imperfectset::TKIND;

struct TARGS {
  std::vector<uint32_t> seedSets;
  std::vector<TKIND> kinds;
  accuracy::TRUNPLAN plan;
  std::string list;
};

bool kindNamed(const char* name, TKIND& kind) {
  for (int k = 0; k < imperfectset::KINDCOUNT; ++k)
    if (std::strcmp(imperfectset::KINDNAME(static_cast<TKIND>(k)), name) == 0) {
      kind = static_cast<TKIND>(k);
      return true;
    }
  return false;
}

bool parse(int argc, char** argv, TARGS& a) {
  a.plan.jobs = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  for (int i = 1; i < argc; ++i) {
    const std::string opt = argv[i];
    if (i + 1 >= argc) return false;
    const char* value = argv[++i];
    TKIND kind{};
    if (opt == "--seed-set")
      a.seedSets.push_back(static_cast<uint32_t>(std::strtoul(value, nullptr, 10)));
    else if (opt == "--count-per-kind")
      a.plan.countPerKind = std::atoi(value);
    else if (opt == "--max-samples")
      a.plan.maxSamples = std::atoi(value);
    else if (opt == "--jobs")
      a.plan.jobs = std::max(1, std::atoi(value));
    else if (opt == "--kind" && kindNamed(value, kind))
      a.kinds.push_back(kind);
    else if (opt == "--list")
      a.list = value;
    else
      return false;
  }
  if (a.seedSets.empty()) a.seedSets = {1, 2};
  if (a.kinds.empty())
    for (int k = 0; k < imperfectset::KINDCOUNT; ++k) a.kinds.push_back(static_cast<TKIND>(k));
  return a.plan.countPerKind > 0;
}

void writeList(std::string path, uint32_t seedSet, const std::string& text) {
  const size_t at = path.find("%u");
  const std::string set = std::to_string(seedSet);
  path = at == std::string::npos ? path + "." + set : path.replace(at, 2, set);
  std::FILE* f = std::fopen(path.c_str(), "wb");
  bool written = f && std::fwrite(text.data(), 1, text.size(), f) == text.size();
  if (f && std::fclose(f) != 0) written = false;
  if (!written) std::fprintf(stderr, "%s could not be written\n", path.c_str());
}

// One seed set: the rows of every kind (the aperture kind also with its
// aperture given, where it can be), printed; false when one misses.
bool runSet(const TARGS& a, uint32_t seedSet) {
  accuracy::TRUNPLAN plan = a.plan;
  plan.seedSet = seedSet;
  std::vector<accuracy::TROW> rows;
  fit::autofit::TOPTIONS probe;
  const bool canGive = accuracy::GIVEAPERTURE(probe, 1.0);
  for (TKIND kind : a.kinds) {
    rows.push_back(accuracy::SUMMARY(kind, false, accuracy::RUNKIND(kind, plan)));
    if (kind == TKIND::APERTURE && canGive) {
      accuracy::TRUNPLAN given = plan;
      given.apertureGiven = true;
      rows.push_back(accuracy::SUMMARY(kind, true, accuracy::RUNKIND(kind, given)));
    }
  }
  std::printf("\n## Seed set %u: %d profiles per kind, at most %d samples\n\n%s", seedSet, plan.countPerKind,
              plan.maxSamples, accuracy::TABLE(rows).c_str());
  if (!canGive) std::printf("\naperture given: not run (the automatic fit's options take no aperture)\n");
  const std::string silent = accuracy::SILENTLIST(rows);
  std::printf("\nSilent wrong answers:%s\n%s", silent.empty() ? " none" : "", silent.c_str());
  if (!a.list.empty()) writeList(a.list, seedSet, accuracy::OUTCOMELIST(rows));
  bool met = true;
  for (const accuracy::TROW& r : rows) met = met && accuracy::CRITERION(r).empty();
  return met;
}

}  // namespace

int main(int argc, char** argv) {
  TARGS a;
  if (!parse(argc, argv, a)) {
    std::fprintf(
        stderr,
        "usage: %s [--seed-set N]... [--count-per-kind N] [--max-samples N] [--jobs N] [--kind NAME]... "
        "[--list FILE]\n",
        argv[0]);
    return 2;
  }
  bool met = true;
  for (uint32_t s : a.seedSets) met = runSet(a, s) && met;
  return met ? 0 : 1;
}
