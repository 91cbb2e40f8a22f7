// The folders are layers: a file includes only from its own folder and the
// folders below it, and every include of the program's own headers names the
// folder it comes from. The table is the one in the README's layout section.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const fs::path ROOT = VELMA_SOURCE_DIR;

// Layer folders and the folders each may include from (besides itself).
const std::map<std::string, std::set<std::string>> MAYUSE = {
    {"app", {"acquire", "fit", "files", "chart", "link", "nlfit", "state"}},
    {"acquire", {"link", "state"}},
    {"fit", {"nlfit", "state"}},
    {"files", {"state"}},
    {"chart", {"state"}},
    {"link", {"state"}},
    {"nlfit", {}},
    {"state", {}},
};

struct TINCLUDE {
  std::string file;  // relative to the source root
  int line;
  std::string target;  // text between the quotes
};

std::vector<TINCLUDE> quotedIncludes(const fs::path& folder) {
  static const std::regex INC(R"re(^\s*#\s*include\s*"([^"]+)")re");
  std::vector<TINCLUDE> out;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    const std::string ext = entry.path().extension().string();
    if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp")) continue;
    std::ifstream in(entry.path());
    std::string text;
    int n = 0;
    while (std::getline(in, text)) {
      ++n;
      std::smatch m;
      if (std::regex_search(text, m, INC))
        out.push_back({fs::relative(entry.path(), ROOT).generic_string(), n, m[1].str()});
    }
  }
  return out;
}

std::string topFolder(const std::string& path) { return path.substr(0, path.find('/')); }

// What the check says about one include of a file in layer FROM; empty when
// it is allowed.
std::string judge(const std::string& from, const std::string& target) {
  const auto slash = target.find('/');
  if (slash == std::string::npos || !fs::exists(ROOT / target)) return "does not name its folder";
  const std::string to = topFolder(target);
  if (to == from) return {};
  const auto it = MAYUSE.find(to);
  if (it == MAYUSE.end()) return "includes from " + to + "/, which is not a layer";
  if (MAYUSE.at(from).count(to) == 0) return "includes from " + to + "/, a folder above or beside its own";
  return {};
}

}  // namespace

TEST(Layers, EveryIncludeNamesItsFolderAndPointsDown) {
  int checked = 0;
  for (const auto& layer : MAYUSE) {
    for (const TINCLUDE& inc : quotedIncludes(ROOT / layer.first)) {
      ++checked;
      const std::string verdict = judge(layer.first, inc.target);
      EXPECT_TRUE(verdict.empty()) << inc.file << ":" << inc.line << " #include \"" << inc.target << "\" "
                                   << verdict;
    }
  }
  EXPECT_GT(checked, 50);  // the walk found the sources
}

// The judge itself, on includes that must be refused and allowed.
TEST(Layers, JudgeRefusesUpwardAndUnqualifiedIncludes) {
  struct TCASE {
    const char* from;
    const char* target;
    bool allowed;
  };
  const TCASE cases[] = {
      {"fit", "nlfit/unlfit.h", true},      {"fit", "state/measurement.h", true},
      {"fit", "fit/vec/fitvec.h", true},    {"app", "acquire/acquisition.h", true},
      {"nlfit", "fit/fitunit.h", false},    {"state", "app/tmain.h", false},
      {"fit", "chart/ichart.h", false},     {"link", "acquire/acquisition.h", false},
      {"fit", "unlfit.h", false},           {"app", "tmain.h", false},
      {"fit", "nlfit/nosuchfile.h", false},
  };
  for (const TCASE& c : cases)
    EXPECT_EQ(judge(c.from, c.target).empty(), c.allowed) << c.from << " -> " << c.target;
}
