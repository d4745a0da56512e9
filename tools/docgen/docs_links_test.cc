// The links between the documents: every relative link of docs/*.md and
// README.md names a file that exists and, after "#", a heading of it.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

std::string Read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The anchors of a Markdown file's headings: lower case, punctuation other
// than "-" dropped, blanks as "-".
std::set<std::string> Anchors(const std::string& md) {
  std::set<std::string> anchors;
  std::istringstream lines(md);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.empty() || line[0] != '#') continue;
    std::size_t at = line.find_first_not_of('#');
    std::string slug;
    for (; at < line.size(); ++at) {
      const unsigned char c = static_cast<unsigned char>(line[at]);
      if (std::isalnum(c))
        slug += static_cast<char>(std::tolower(c));
      else if (c == ' ' || c == '-')
        slug += '-';
    }
    if (!slug.empty() && slug[0] == '-') slug.erase(0, 1);
    anchors.insert(slug);
  }
  return anchors;
}

TEST(DocsLinks, EveryRelativeLinkFindsItsFileAndHeading) {
  const char* root = std::getenv("NALO_SOURCE_DIR");
  ASSERT_NE(root, nullptr);
  std::vector<fs::path> docs = {fs::path(root) / "README.md"};
  for (const auto& e : fs::directory_iterator(fs::path(root) / "docs")) {
    if (e.path().extension() == ".md") docs.push_back(e.path());
  }
  int links = 0;
  for (const fs::path& doc : docs) {
    const std::string md = Read(doc);
    for (std::size_t at = md.find("]("); at != std::string::npos; at = md.find("](", at + 2)) {
      const std::size_t end = md.find(')', at);
      if (end == std::string::npos) break;
      const std::string target = md.substr(at + 2, end - at - 2);
      if (target.starts_with("http") || target.starts_with("mailto:")) continue;
      SCOPED_TRACE(doc.filename().string() + ": " + target);
      ++links;
      const std::size_t hash = target.find('#');
      const fs::path file = hash == 0 ? doc : doc.parent_path() / target.substr(0, hash);
      ASSERT_TRUE(fs::exists(file));
      if (hash != std::string::npos) {
        EXPECT_TRUE(Anchors(Read(file)).contains(target.substr(hash + 1)));
      }
    }
  }
  EXPECT_GT(links, 10);  // the guides do link each other
}

}  // namespace
