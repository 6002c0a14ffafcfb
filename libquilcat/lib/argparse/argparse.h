// A small command-line parser: options with a long name ("--name") and a
// one-letter short name ("-n"), required or optional, each taking a fixed
// or an unbounded number of values; options whose values must come from a
// set of choices; sub-commands with options of their own; positional
// arguments with an optional required count; and a generated usage and
// help text. Every text is handled as bytes (UTF-8 passes through).
//
// What counts as an option word: at least two characters, a dash first,
// and either a second character that is not a dash or a third that is not
// one. So "-", "--" and anything beginning with "---" are values, "-5" is
// an option word.
//
// A parse stops at the first error; the result then holds what was read
// up to that point, and getLastErrorMessage() gives the reason with its
// exact text. The parser never prints and never ends the program; a given
// help option is stored like any other option, for the caller to check.
//
// Threading: none; an object is used by one thread at a time.
#pragma once

#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace cat {

// One option.
class ArgumentDef {
 public:
  // No names, no description, any number of values, not required.
  ArgumentDef();
  // The same, then each part through its setter below. A `shortName` that
  // is neither an ASCII letter nor a digit (e.g. '\0') leaves the short
  // name empty; `argumentCount` -1 takes any number of values.
  ArgumentDef(const std::string& name, char shortName, const std::string& longName, int argumentCount,
              const std::string& description);
  virtual ~ArgumentDef() = default;

  // Stores the value; the parser does not apply it.
  virtual void setDefault(const std::string& value);
  // Back to what the default constructor gives.
  virtual void clear();
  // Whether the option has a long or a short name, and a name.
  virtual bool isValid() const;
  // "[-s, --long]": the brackets only when not required; "-s" alone or
  // "--long" alone when the option has one name only.
  virtual std::string toUsage() const;
  // The names as in toUsage (no brackets), a tab, the description.
  virtual std::string toHelp() const;
  // An equal copy, owned by the caller.
  virtual std::unique_ptr<ArgumentDef> clone() const;
  // Whether `value` may be one of the option's values: always here.
  virtual bool validate(const std::string& value) const;

  // Ignored unless an ASCII letter or digit.
  void setShortName(char shortName);
  // Ignored when `longName` begins with a dash.
  void setLongName(const std::string& longName);
  void setName(const std::string& name) { name_ = name; }
  void setRequired(bool required) { required_ = required; }
  void setDescription(const std::string& description) { description_ = description; }
  void setArgumentCount(int count) { argument_count_ = count; }

  bool isRequired() const { return required_; }
  const std::string& getShortName() const { return short_name_; }
  const std::string& getLongName() const { return long_name_; }
  const std::string& getName() const { return name_; }
  const std::string& getDefault() const { return default_value_; }
  const std::string& getDescription() const { return description_; }
  // -1: any number.
  int getArgumentCount() const { return argument_count_; }

 protected:
  // The names without brackets: "-s", "-s, --long" or "--long".
  std::string NamesText() const;

  std::string long_name_;       // after two dashes; may be empty
  std::string short_name_;      // one letter or digit after one dash; may be empty
  std::string name_;            // the key of the values in the result
  std::string default_value_;
  int argument_count_ = -1;     // -1: any number
  bool required_ = false;
  std::string description_;
};

// An option whose values must each be one of its choices. Takes exactly
// one value unless setArgumentCount says otherwise.
class ChoiceArgumentDef : public ArgumentDef {
 public:
  ChoiceArgumentDef();
  ChoiceArgumentDef(const std::string& name, char shortName, const std::string& longName,
                    const std::string& description);
  ~ChoiceArgumentDef() override = default;

  // Adds `value` to the choices when missing, then stores it.
  void setDefault(const std::string& value) override;
  // The base's clear, then one value and no choices.
  void clear() override;
  std::unique_ptr<ArgumentDef> clone() const override;
  // Whether `value` is one of the choices.
  bool validate(const std::string& value) const override;

  void addChoice(const std::string& value) { choices_.insert(value); }
  bool isValidChoice(const std::string& value) const { return choices_.count(value) != 0; }
  const std::set<std::string>& getChoices() const { return choices_; }

 private:
  std::set<std::string> choices_;
};

// The options of the main command or of one sub-command.
class SubParser {
 public:
  SubParser();
  SubParser(const SubParser& other);
  SubParser& operator=(const SubParser& other);
  ~SubParser() = default;

  // No definitions, no name, description or help text, any number of
  // positional arguments, and the built-in help option "-h, --help".
  void clear();

  // The sub-command word; empty for the main parser.
  void setName(const std::string& name) { name_ = name; }
  void setDescription(const std::string& description) { description_ = description; }
  // When not empty, the whole help text in place of the generated one.
  void setHelp(const std::string& help) { help_msg_ = help; }
  // -1: any number.
  void setPositionalCount(int count) { positional_count_ = count; }
  // Shown in the usage line; "arguments" when empty.
  void setPositionalName(const std::string& name) { positional_name_ = name; }

  // -1 when `def` is not valid; otherwise appends a copy of it: 0.
  [[nodiscard]] int addArgumentDef(const ArgumentDef& def);

  // Whether `arg` is an option word (see the top of this file).
  static bool matchArgumentPrefix(const std::string& arg);
  // The definition `arg` names, or the help option, or null. For
  // "--long=value" sets `immediate` to the text after the first equals
  // sign (cleared otherwise). The result points into this parser.
  const ArgumentDef* findArgumentDef(const std::string& arg, std::string& immediate) const;

  void printUsageLine(const std::string& program, std::ostream& stream) const;
  void printDescriptionLine(std::ostream& stream) const;
  void printRequiredArgumentHelp(std::ostream& stream) const;
  void printOptionalArgumentHelp(std::ostream& stream) const;
  // The help text when set (and a newline); otherwise the usage line, the
  // description line, an empty line, the required and the optional options.
  void printHelp(const std::string& program, std::ostream& stream) const;

  const std::string& getName() const { return name_; }
  int getPositionalCount() const { return positional_count_; }
  const std::vector<std::unique_ptr<ArgumentDef>>& definitions() const { return definitions_; }

 private:
  void copy(const SubParser& other);

  std::vector<std::unique_ptr<ArgumentDef>> definitions_;  // in the order added
  std::string description_;
  std::string name_;
  std::string help_msg_;
  int positional_count_ = -1;
  std::string positional_name_;
  ArgumentDef help_def_;
};

// What a parse found.
class Argument {
 public:
  // Whether the option named `name` was given (with or without values).
  bool isSet(const std::string& name) const { return optional_arg_.count(name) != 0; }
  // The values of the option named `name`; an empty list when not given.
  const std::vector<std::string>& getOptional(const std::string& name) const;
  const std::vector<std::string>& getPositional() const { return positional_arg_; }
  // The chosen sub-command; empty for none.
  const std::string& getCommandName() const { return command_name_; }
  void clear();

 private:
  friend class ArgumentParser;

  std::vector<std::string> positional_arg_;
  std::map<std::string, std::vector<std::string>> optional_arg_;
  std::string command_name_;
  std::vector<std::string> empty_vector_;  // stays empty
};

class ArgumentParser {
 public:
  ArgumentParser();
  ArgumentParser(const ArgumentParser&) = delete;
  ArgumentParser& operator=(const ArgumentParser&) = delete;

  // Clears the main parser, the program name back to "PROGRAM", no input,
  // no sub-command chosen, no error text. The sub-commands stay.
  void clear();

  // On the main parser.
  [[nodiscard]] int addArgumentDef(const ArgumentDef& def) { return main_parser_.addArgumentDef(def); }
  void setDescription(const std::string& description) { main_parser_.setDescription(description); }
  void setHelp(const std::string& help) { main_parser_.setHelp(help); }
  void setPositionalCount(int count) { main_parser_.setPositionalCount(count); }
  void setPositionalName(const std::string& name) { main_parser_.setPositionalName(name); }
  // The first word of the usage line.
  void setProgramName(const std::string& name) { program_name_ = name; }

  // Appends a copy of `parser`: 0.
  int addSubParser(const SubParser& parser);

  // Parses argv[1] to argv[argc - 1]. 0, or -1 with the reason in
  // getLastErrorMessage(); `result` then holds what was read until then.
  [[nodiscard]] int parse(int argc, const char** argv, Argument& result);
  [[nodiscard]] int parse(const std::vector<std::string>& args, Argument& result);

  // The reason the last parse failed; empty after one that succeeded.
  std::string getLastErrorMessage() const { return error_.str(); }

  // A newline, then the help of the sub-command named `command`, or of the
  // main command when none has that name.
  void printHelp(const std::string& command, std::ostream& stream) const;

 private:
  // Reads the options of `parser` while the current argument is an option
  // word: 0 or -1.
  int parseOptions(const SubParser& parser, Argument& result);
  // Takes the values of `def` from the arguments that follow: 0 or -1.
  int parseArgumentDef(const ArgumentDef& def, Argument& result);
  int parsePositional(Argument& result);
  int checkResult(const Argument& result);
  int checkDefinitions(const SubParser& parser, const Argument& result);

  SubParser main_parser_;
  std::vector<SubParser> subparsers_;
  std::string program_name_;
  std::vector<std::string> input_args_;
  size_t current_index_ = 0;
  const SubParser* active_parser_ = nullptr;  // into subparsers_; null: none chosen
  std::ostringstream error_;
};

}  // namespace cat
