#include "libquilcat/lib/argparse/argparse.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Values = std::vector<std::string>;

// The connection relay program's options: three required options with long
// names only and any number of values.
void SetUpRelayOptions(cat::ArgumentParser& parser) {
  const char* const options[][2] = {
      {"log_folder", "The path of the log folder"},
      {"info_folder", "The folder to write the pid file and the port file"},
      {"log_level", "The log level file"},
  };
  for (const auto& option : options) {
    cat::ArgumentDef def(option[0], '\0', option[0], -1, option[1]);
    def.setRequired(true);
    ASSERT_EQ(parser.addArgumentDef(def), 0);
  }
}

// A parser with every kind of option: no values, a fixed count, choices, a
// digit as short name, and a sub-command with a required option of its own
// and one positional argument.
void SetUpGeneralOptions(cat::ArgumentParser& parser) {
  ASSERT_EQ(parser.addArgumentDef(cat::ArgumentDef("verbose", 'v', "verbose", 0, "Talk more")), 0);
  ASSERT_EQ(parser.addArgumentDef(cat::ArgumentDef("pair", 'p', "pair", 2, "Two values")), 0);
  cat::ChoiceArgumentDef mode("mode", 'm', "mode", "How fast");
  mode.addChoice("fast");
  mode.addChoice("slow");
  ASSERT_EQ(parser.addArgumentDef(mode), 0);
  ASSERT_EQ(parser.addArgumentDef(cat::ArgumentDef("five", '5', "", 1, "A digit")), 0);
  cat::SubParser push;
  push.setName("push");
  push.setPositionalCount(1);
  push.setPositionalName("file");
  cat::ArgumentDef target("target", 't', "target", 1, "Where to");
  target.setRequired(true);
  ASSERT_EQ(push.addArgumentDef(target), 0);
  ASSERT_EQ(parser.addSubParser(push), 0);
}

TEST(ArgumentParserTest, ParsesEachEdgeCaseAsTheTableSays) {
  enum Setup { kRelay, kGeneral };
  struct Case {
    const char* name;
    Setup setup;
    Values args;
    int want_rc;
    std::string want_error;
    std::map<std::string, Values> want_options;  // every option the result must hold, exactly
    Values want_positional;
    std::string want_command;
  };
  const Case kCases[] = {
      {"one value for each relay option", kRelay,
       {"--log_folder", "a", "--info_folder", "b", "--log_level", "c"}, 0, "",
       {{"log_folder", {"a"}}, {"info_folder", {"b"}}, {"log_level", {"c"}}}, {}, ""},
      {"a value after an equals sign", kRelay,
       {"--log_folder=a", "--info_folder", "b", "--log_level", "c"}, 0, "",
       {{"log_folder", {"a"}}, {"info_folder", {"b"}}, {"log_level", {"c"}}}, {}, ""},
      {"an equals sign inside the value stays", kRelay,
       {"--log_folder=a=b", "--info_folder", "b", "--log_level", "c"}, 0, "",
       {{"log_folder", {"a=b"}}, {"info_folder", {"b"}}, {"log_level", {"c"}}}, {}, ""},
      {"an unbounded option takes every value up to the next option", kRelay,
       {"--log_folder", "a", "x", "--info_folder", "b", "--log_level", "c"}, 0, "",
       {{"log_folder", {"a", "x"}}, {"info_folder", {"b"}}, {"log_level", {"c"}}}, {}, ""},
      {"a lone dash, two dashes and three dashes are values", kRelay,
       {"--log_folder", "-", "--", "---x", "--info_folder", "b", "--log_level", "c"}, 0, "",
       {{"log_folder", {"-", "--", "---x"}}, {"info_folder", {"b"}}, {"log_level", {"c"}}}, {}, ""},
      {"an option without a value is given with no values", kRelay,
       {"--log_folder", "--info_folder", "b", "--log_level", "c"}, 0, "",
       {{"log_folder", {}}, {"info_folder", {"b"}}, {"log_level", {"c"}}}, {}, ""},
      {"a missing required option", kRelay, {"--log_folder", "a", "--log_level", "c"}, -1,
       "Argument 'info_folder': Required argument", {{"log_folder", {"a"}}, {"log_level", {"c"}}}, {}, ""},
      {"an unknown option repeats the argument twice", kRelay, {"--log_folder", "a", "--bogus=1"}, -1,
       "Argument '--bogus=1': '--bogus=1' is not a valid argument\n", {{"log_folder", {"a"}}}, {}, ""},
      {"a positional argument in front of an option", kRelay,
       {"a", "--log_folder", "a", "--info_folder", "b", "--log_level", "c"}, -1,
       "Global: '--log_folder' is not a valid positional argument", {}, {"a"}, ""},
      {"the help option is stored like any other", kGeneral, {"-h"}, 0, "", {{"help", {}}}, {}, ""},
      {"the long help option takes values", kGeneral, {"--help", "push"}, 0, "", {{"help", {"push"}}}, {}, ""},
      {"a dash and a digit is an option", kGeneral, {"-5", "7"}, 0, "", {{"five", {"7"}}}, {}, ""},
      {"a short name is the whole text after the dash", kGeneral, {"-vp"}, -1,
       "Argument '-vp': '-vp' is not a valid argument\n", {}, {}, ""},
      {"no values for a count of zero", kGeneral, {"-v", "x"}, 0, "", {{"verbose", {}}}, {"x"}, ""},
      {"a fixed count stops taking values", kGeneral, {"--pair", "a", "b", "c"}, 0, "",
       {{"pair", {"a", "b"}}}, {"c"}, ""},
      {"a given option adds to its values up to its count", kGeneral, {"-p", "a", "--pair", "b"}, 0, "",
       {{"pair", {"a", "b"}}}, {}, ""},
      {"too few values for a fixed count", kGeneral, {"--pair", "a"}, -1,
       "Argument 'pair': Expect 2 arguments, but threre are 1", {{"pair", {"a"}}}, {}, ""},
      {"an option given again after its count is reached", kGeneral, {"--pair", "a", "b", "-p", "c"}, -1,
       "Argument 'pair': Expect 2 argument(s)\n", {{"pair", {"a", "b"}}}, {}, ""},
      {"a listed choice", kGeneral, {"-m", "slow"}, 0, "", {{"mode", {"slow"}}}, {}, ""},
      {"a value the choices do not list", kGeneral, {"--mode", "medium"}, -1,
       "Argument 'mode': 'medium' is not a valid argument\n", {{"mode", {}}}, {}, ""},
      {"a value after an equals sign is not checked", kGeneral, {"--mode=medium"}, 0, "",
       {{"mode", {"medium"}}}, {}, ""},
      {"values after equals signs count at the end", kGeneral, {"--mode=fast", "--mode=slow"}, -1,
       "Argument 'mode': Expect 1 arguments, but threre are 2", {{"mode", {"fast", "slow"}}}, {}, ""},
      {"a choice option takes one value", kGeneral, {"--mode", "fast", "slow"}, 0, "", {{"mode", {"fast"}}},
       {"slow"}, ""},
      {"a sub-command with its options and positional argument", kGeneral,
       {"-v", "push", "-t", "dest", "file"}, 0, "", {{"verbose", {}}, {"target", {"dest"}}}, {"file"}, "push"},
      {"a sub-command's required option", kGeneral, {"push", "file"}, -1,
       "Argument 'target': Required argument", {}, {"file"}, "push"},
      {"a sub-command's positional count", kGeneral, {"push", "-t", "d"}, -1,
       "Global: Expect 1 remainders, but threre are 0", {{"target", {"d"}}}, {}, "push"},
      {"a sub-command's option before the sub-command", kGeneral, {"-t", "d", "push"}, -1,
       "Argument '-t': '-t' is not a valid argument\n", {}, {}, ""},
      {"the main command's option after the sub-command", kGeneral, {"push", "-v"}, -1,
       "Argument '-v': '-v' is not a valid argument\n", {}, {}, "push"},
      {"a sub-command word after a positional argument is positional", kGeneral, {"x", "push"}, 0, "", {},
       {"x", "push"}, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    cat::ArgumentParser parser;
    if (c.setup == kRelay) SetUpRelayOptions(parser);
    else SetUpGeneralOptions(parser);
    cat::Argument result;
    EXPECT_EQ(parser.parse(c.args, result), c.want_rc);
    EXPECT_EQ(parser.getLastErrorMessage(), c.want_error);
    for (const char* name : {"log_folder", "info_folder", "log_level", "verbose", "pair", "mode", "five",
                             "target", "help"}) {
      const auto want = c.want_options.find(name);
      EXPECT_EQ(result.isSet(name), want != c.want_options.end()) << name;
      EXPECT_EQ(result.getOptional(name), want != c.want_options.end() ? want->second : Values{}) << name;
    }
    EXPECT_EQ(result.getPositional(), c.want_positional);
    EXPECT_EQ(result.getCommandName(), c.want_command);
  }
}

TEST(ArgumentParserTest, ParsesArgvAfterTheProgramNameAndStartsEachParseAfresh) {
  cat::ArgumentParser parser;
  SetUpRelayOptions(parser);
  cat::Argument result;
  const char* bad[] = {"larkspan-connect", "--log_folder", "a"};
  ASSERT_EQ(parser.parse(3, bad, result), -1);
  EXPECT_EQ(parser.getLastErrorMessage(), "Argument 'info_folder': Required argument");
  const char* good[] = {"--log_folder", "--log_folder", "a", "--info_folder", "b", "--log_level", "c"};
  ASSERT_EQ(parser.parse(7, good, result), 0);
  EXPECT_EQ(parser.getLastErrorMessage(), "");
  EXPECT_EQ(result.getOptional("log_folder"), Values{"a"});
  EXPECT_TRUE(result.getPositional().empty());
}

TEST(ArgumentParserTest, PrintsTheRelayProgramsHelpByteForByte) {
  cat::ArgumentParser parser;
  SetUpRelayOptions(parser);
  std::ostringstream help;
  parser.printHelp("", help);
  EXPECT_EQ(help.str(),
            "\n"
            "Usage: PROGRAM --log_folder --info_folder --log_level [-h, --help] \n"
            "\n"
            "Required arguments: \n"
            "    --log_folder\tThe path of the log folder\n"
            "    --info_folder\tThe folder to write the pid file and the port file\n"
            "    --log_level\tThe log level file\n"
            "\n"
            "Optional arguments: \n"
            "    -h, --help\tShow this help message\n"
            "\n");
}

TEST(ArgumentParserTest, PrintsTheHelpOfTheNamedSubCommandOrOfTheMainCommand) {
  cat::ArgumentParser parser;
  SetUpGeneralOptions(parser);
  parser.setProgramName("tool");
  parser.setDescription("Does things.");
  std::ostringstream main_help;
  parser.printHelp("no-such-command", main_help);
  EXPECT_EQ(main_help.str(),
            "\n"
            "Usage: tool [-v, --verbose] [-p, --pair] [-m, --mode] [-5] [-h, --help] \n"
            "Does things.\n"
            "\n"
            "Required arguments: \n"
            "\n"
            "Optional arguments: \n"
            "    -v, --verbose\tTalk more\n"
            "    -p, --pair\tTwo values\n"
            "    -m, --mode\tHow fast\n"
            "    -5\tA digit\n"
            "    -h, --help\tShow this help message\n"
            "\n");
  std::ostringstream push_help;
  parser.printHelp("push", push_help);
  EXPECT_EQ(push_help.str(),
            "\n"
            "Usage: tool push -t, --target [-h, --help] <file> \n"
            "\n"
            "Required arguments: \n"
            "    -t, --target\tWhere to\n"
            "\n"
            "Optional arguments: \n"
            "    -h, --help\tShow this help message\n"
            "\n");

  cat::ArgumentParser fixed;
  fixed.setHelp("Just this.");
  fixed.setPositionalCount(2);
  std::ostringstream fixed_help;
  fixed.printHelp("", fixed_help);
  EXPECT_EQ(fixed_help.str(), "\nJust this.\n");
  fixed.setHelp("");
  std::ostringstream generated;
  fixed.printHelp("", generated);
  EXPECT_EQ(generated.str().substr(0, 44), "\nUsage: PROGRAM [-h, --help] <arguments> \n\nR");
}

TEST(ArgumentDefTest, KeepsOnlyNamesThatCanBeWrittenOnACommandLine) {
  struct Case {
    const char* name;
    char short_name;
    const char* long_name;
    const char* want_short;
    const char* want_long;
    bool want_valid;
    const char* want_usage;
  };
  const Case kCases[] = {
      {"both names", 'x', "extra", "x", "extra", true, "[-x, --extra]"},
      {"a digit is a short name", '7', "", "7", "", true, "[-7]"},
      {"a dash is no short name", '-', "extra", "", "extra", true, "[--extra]"},
      {"a blank is no short name", ' ', "extra", "", "extra", true, "[--extra]"},
      {"a byte above ASCII is no short name", '\xe9', "extra", "", "extra", true, "[--extra]"},
      {"a long name that begins with a dash is ignored", 'x', "-extra", "x", "", true, "[-x]"},
      {"no name at all is not valid", '\0', "--x", "", "", false, "[]"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    cat::ArgumentDef def("key", c.short_name, c.long_name, 1, "text");
    EXPECT_EQ(def.getShortName(), c.want_short);
    EXPECT_EQ(def.getLongName(), c.want_long);
    EXPECT_EQ(def.isValid(), c.want_valid);
    EXPECT_EQ(def.toUsage(), c.want_usage);
    cat::SubParser parser;
    EXPECT_EQ(parser.addArgumentDef(def), c.want_valid ? 0 : -1);
    EXPECT_EQ(parser.definitions().size(), c.want_valid ? 1u : 0u);
  }
  cat::ArgumentDef unnamed("", 'x', "extra", 1, "text");
  EXPECT_FALSE(unnamed.isValid());
  unnamed.setRequired(true);
  EXPECT_EQ(unnamed.toUsage(), "-x, --extra");
  EXPECT_EQ(unnamed.toHelp(), "-x, --extra\ttext");
  unnamed.clear();
  EXPECT_EQ(unnamed.toUsage(), "[]");
  EXPECT_EQ(unnamed.getArgumentCount(), -1);
}

TEST(ChoiceArgumentDefTest, ADefaultJoinsTheChoicesAndCopiesKeepThem) {
  cat::ChoiceArgumentDef def("level", 'l', "level", "Level");
  EXPECT_EQ(def.getArgumentCount(), 1);
  EXPECT_FALSE(def.validate("debug"));
  def.setDefault("debug");
  EXPECT_EQ(def.getDefault(), "debug");
  EXPECT_TRUE(def.validate("debug"));
  const std::unique_ptr<cat::ArgumentDef> copy = def.clone();
  EXPECT_TRUE(copy->validate("debug"));
  EXPECT_FALSE(copy->validate("info"));
  def.clear();
  EXPECT_FALSE(def.validate("debug"));
  EXPECT_EQ(def.getArgumentCount(), 1);

  // A sub-command keeps its own copies: the parser is unaffected by later
  // changes to the definition it was given.
  cat::ChoiceArgumentDef color("color", 'c', "color", "Color");
  color.addChoice("red");
  cat::SubParser sub;
  ASSERT_EQ(sub.addArgumentDef(color), 0);
  color.addChoice("blue");
  cat::SubParser copied(sub);
  std::string immediate = "stale";
  const cat::ArgumentDef* found = copied.findArgumentDef("--color", immediate);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(immediate, "");
  EXPECT_TRUE(found->validate("red"));
  EXPECT_FALSE(found->validate("blue"));
  EXPECT_NE(found, sub.findArgumentDef("--color", immediate));
}

}  // namespace
