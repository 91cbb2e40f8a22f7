// The folders are layers: a file includes only from its own folder and the
// folders below it, every include of the program's own headers names the
// folder it comes from, and a folder's CMakeLists.txt links only the targets
// of its own folder and the folders below it. The table is the one in the
// README's layout section; a subfolder with a row of its own (fit/batch) is a
// layer apart from its parent.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const fs::path ROOT = VELMA_SOURCE_DIR;

// Layer folders and the folders each may use (besides itself).
const std::map<std::string, std::set<std::string>> MAYUSE = {
    {"app", {"acquire", "fit", "fit/batch", "files", "chart", "link", "nlfit", "state"}},
    {"cli", {"acquire", "fit", "fit/batch", "files", "chart", "link", "nlfit", "state"}},
    {"acquire", {"link", "state"}},
    {"fit/batch", {"fit", "files", "nlfit", "state"}},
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

// The layer a path (relative to the source root) belongs to: the longest
// layer folder it lies in; empty when none.
std::string layerOf(const std::string& path) {
  std::string best;
  for (const auto& layer : MAYUSE) {
    const std::string& name = layer.first;
    if (path.compare(0, name.size(), name) == 0 && path.size() > name.size() && path[name.size()] == '/' &&
        name.size() > best.size())
      best = name;
  }
  return best;
}

// The quoted includes of the sources of one layer (its subfolders included,
// except those that are layers of their own).
std::vector<TINCLUDE> quotedIncludes(const std::string& layer) {
  static const std::regex INC(R"re(^\s*#\s*include\s*"([^"]+)")re");
  std::vector<TINCLUDE> out;
  for (const auto& entry : fs::recursive_directory_iterator(ROOT / layer)) {
    const std::string ext = entry.path().extension().string();
    if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp")) continue;
    if (layerOf(fs::relative(entry.path(), ROOT).generic_string()) != layer) continue;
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

// What the check says about one include of a file in layer FROM; empty when
// it is allowed.
std::string judge(const std::string& from, const std::string& target) {
  const auto slash = target.find('/');
  if (slash == std::string::npos || !fs::exists(ROOT / target)) return "does not name its folder";
  const std::string to = layerOf(target);
  if (to == from) return {};
  if (to.empty()) return "includes from " + target.substr(0, slash) + "/, which is not a layer";
  if (MAYUSE.at(from).count(to) == 0) return "includes from " + to + "/, a folder above or beside its own";
  return {};
}

// The text of a file with its CMake comments taken out.
std::string cmakeText(const fs::path& file) {
  std::ifstream in(file);
  std::string text, line;
  while (std::getline(in, line)) text += line.substr(0, line.find('#')) + "\n";
  return text;
}

// The targets each layer's CMakeLists.txt makes (add_library, add_executable).
std::map<std::string, std::string> targetLayers() {
  static const std::regex ADD(R"re(\badd_(?:library|executable)\s*\(\s*([A-Za-z0-9_.+-]+))re");
  std::map<std::string, std::string> out;
  for (const auto& layer : MAYUSE) {
    const std::string text = cmakeText(ROOT / layer.first / "CMakeLists.txt");
    for (std::sregex_iterator m(text.begin(), text.end(), ADD), end; m != end; ++m)
      out[(*m)[1].str()] = layer.first;
  }
  return out;
}

// The names in the target_link_libraries calls of a layer's CMakeLists.txt
// (the linking target and the scope words left out).
std::vector<std::string> linkedNames(const std::string& layer) {
  static const std::regex LINK(R"re(\btarget_link_libraries\s*\(([^)]*)\))re");
  static const std::set<std::string> SCOPES = {"PUBLIC", "PRIVATE", "INTERFACE"};
  std::vector<std::string> out;
  const std::string text = cmakeText(ROOT / layer / "CMakeLists.txt");
  for (std::sregex_iterator m(text.begin(), text.end(), LINK), end; m != end; ++m) {
    std::istringstream words((*m)[1].str());
    std::string word;
    words >> word;  // the target being linked
    while (words >> word)
      if (SCOPES.count(word) == 0) out.push_back(word);
  }
  return out;
}

// What the check says about a layer FROM linking the library NAME; empty when
// it is allowed. Names no layer makes (Qt, QCustomPlot, SLEEF) are outside the
// layering.
std::string judgeLink(const std::string& from, const std::string& name,
                      const std::map<std::string, std::string>& owners) {
  const auto it = owners.find(name);
  if (it == owners.end() || it->second == from) return {};
  if (MAYUSE.at(from).count(it->second) == 0)
    return "links " + name + " of " + it->second + "/, a folder above or beside its own";
  return {};
}

}  // namespace

TEST(Layers, EveryIncludeNamesItsFolderAndPointsDown) {
  int checked = 0;
  for (const auto& layer : MAYUSE) {
    for (const TINCLUDE& inc : quotedIncludes(layer.first)) {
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
      {"fit", "nlfit/unlfit.h", true},
      {"fit", "state/measurement.h", true},
      {"fit", "fit/vec/fitvec.h", true},
      {"app", "acquire/acquisition.h", true},
      {"nlfit", "fit/fitunit.h", false},
      {"state", "app/tmain.h", false},
      {"fit", "chart/ichart.h", false},
      {"link", "acquire/acquisition.h", false},
      {"fit", "unlfit.h", false},
      {"app", "tmain.h", false},
      {"fit", "nlfit/nosuchfile.h", false},
      {"fit", "fit/batch/fitbatch.h", false},
      {"fit/batch", "files/measfile.h", true},
      {"fit/batch", "fit/autofit.h", true},
      {"cli", "fit/batch/fitbatch.h", true},
      {"cli", "app/tmain.h", false},
      {"app", "cli/fitpicture.h", false},
      {"files", "fit/batch/fitbatch.h", false},
  };
  for (const TCASE& c : cases)
    EXPECT_EQ(judge(c.from, c.target).empty(), c.allowed) << c.from << " -> " << c.target;
}

TEST(Layers, EveryCMakeLinkPointsDown) {
  const std::map<std::string, std::string> owners = targetLayers();
  // The walk found the libraries and the programs of the layers.
  for (const char* target : {"state", "nlfit", "fit", "fitvec", "fitbatch", "files", "chart", "app",
                             "velmarisonde", "velmarisonde-fit"})
    EXPECT_EQ(owners.count(target), 1u) << target;
  EXPECT_EQ(owners.at("fitbatch"), "fit/batch");
  EXPECT_EQ(owners.at("velmarisonde-fit"), "cli");
  int checked = 0;
  for (const auto& layer : MAYUSE) {
    for (const std::string& name : linkedNames(layer.first)) {
      ++checked;
      const std::string verdict = judgeLink(layer.first, name, owners);
      EXPECT_TRUE(verdict.empty()) << layer.first << "/CMakeLists.txt " << verdict;
    }
  }
  EXPECT_GT(checked, 20);
}

// The link judge on links that must be refused and allowed.
TEST(Layers, LinkJudgeRefusesUpwardLinks) {
  const std::map<std::string, std::string> owners = {
      {"fit", "fit"}, {"fitvec", "fit"},  {"fitbatch", "fit/batch"}, {"files", "files"},
      {"app", "app"}, {"chart", "chart"}, {"state", "state"}};
  struct TCASE {
    const char* from;
    const char* name;
    bool allowed;
  };
  const TCASE cases[] = {
      {"fit", "fitvec", true},           {"fit", "state", true},       {"fit", "files", false},
      {"fit", "fitbatch", false},        {"fit/batch", "files", true}, {"fit/batch", "fit", true},
      {"cli", "fitbatch", true},         {"cli", "app", false},        {"app", "fitbatch", true},
      {"chart", "fit", false},           {"state", "app", false},      {"fit", "Qt6::Core", true},
      {"chart", "QCustomPlotQt6", true},
  };
  for (const TCASE& c : cases)
    EXPECT_EQ(judgeLink(c.from, c.name, owners).empty(), c.allowed) << c.from << " links " << c.name;
}
