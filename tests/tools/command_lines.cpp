/*
 * Starts the tool once per command line and reads its standard output line by line until it ends,
 * then checks the exit code. The lines always include --help (exit 0) and an unknown option (exit
 * 2) ahead of the given mistakes. Output of a line that exits with 0 must mention every given help
 * name.
 */
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/tools/tool_test_util.h"

namespace tplpush::test {

void ExpectCommandLines(const std::string& tool, const std::vector<std::string>& helpNames,
                        const std::vector<CommandLineCase>& mistakes, const std::string& stderrFile) {
  std::vector<CommandLineCase> cases{{{"--help"}, 0}, {{"--bogus"}, 2}};
  cases.insert(cases.end(), mistakes.begin(), mistakes.end());
  for (const CommandLineCase& c : cases) {
    ChildProcess child;
    ASSERT_TRUE(child.Start(ToolPath(tool), c.args, stderrFile));
    std::string out;
    while (std::optional<std::string> line = child.ReadLine()) out += *line + "\n";
    EXPECT_EQ(child.Stop(), c.exitCode) << c.args.front() << "\n" << out;
    if (c.exitCode == 0) {
      for (const std::string& name : helpNames) EXPECT_NE(out.find(name), std::string::npos) << name;
    }
  }
}

}  // namespace tplpush::test
