/*
 * Splits command-line words into named option values, a sub-command and positional arguments,
 * checks them against the registered definitions, and builds usage and help text. Definitions are
 * cloned into a SubParser, one for the main command and one for each sub-command, and words are
 * looked up there. A parse walks the words once: main options, a sub-command word with its own
 * options, then the rest as positionals; missing options and wrong counts are checked last. The
 * steps share the current index, the error stream and the Argument being filled, and a step that
 * returns -1 ends the parse.
 */
#include "libquilcat/lib/argparse/argparse.h"

namespace cat {

namespace {

// Explicit ranges keep the answer independent of the C locale, and no byte of a multi-byte UTF-8
// character falls within them.
bool IsAsciiLetterOrDigit(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// With a start position of 0, rfind can only match at the front, so the rest of the text is not
// searched.
bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

}  // namespace

// ArgumentDef

ArgumentDef::ArgumentDef() { ArgumentDef::clear(); }

ArgumentDef::ArgumentDef(const std::string& name, char shortName, const std::string& longName, int argumentCount,
                         const std::string& description) {
  ArgumentDef::clear();
  setName(name);
  setShortName(shortName);
  setLongName(longName);
  setArgumentCount(argumentCount);
  setDescription(description);
}

void ArgumentDef::setDefault(const std::string& value) { default_value_ = value; }

void ArgumentDef::clear() {
  long_name_.clear();
  short_name_.clear();
  name_.clear();
  default_value_.clear();
  argument_count_ = -1;
  required_ = false;
  description_.clear();
}

bool ArgumentDef::isValid() const { return (!long_name_.empty() || !short_name_.empty()) && !name_.empty(); }

std::string ArgumentDef::NamesText() const {
  std::string text;
  if (!short_name_.empty()) text += "-" + short_name_;
  if (!short_name_.empty() && !long_name_.empty()) text += ", ";
  if (!long_name_.empty()) text += "--" + long_name_;
  return text;
}

std::string ArgumentDef::toUsage() const {
  if (required_) return NamesText();
  return "[" + NamesText() + "]";
}

std::string ArgumentDef::toHelp() const { return NamesText() + "\t" + description_; }

// SubParser stores options through base pointers and copies them with this call, so a subclass
// with its own validate() or data must override it; otherwise its copy would be a plain
// ArgumentDef.
std::unique_ptr<ArgumentDef> ArgumentDef::clone() const { return std::make_unique<ArgumentDef>(*this); }

bool ArgumentDef::validate(const std::string&) const { return true; }

void ArgumentDef::setShortName(char shortName) {
  if (IsAsciiLetterOrDigit(shortName)) short_name_.assign(1, shortName);
}

// The name is kept without dashes because findArgumentDef() strips them from the typed word before
// comparing. A refused name leaves the earlier one in place.
void ArgumentDef::setLongName(const std::string& longName) {
  if (!StartsWith(longName, "-")) long_name_ = longName;
}

// ChoiceArgumentDef

ChoiceArgumentDef::ChoiceArgumentDef() { ChoiceArgumentDef::clear(); }

ChoiceArgumentDef::ChoiceArgumentDef(const std::string& name, char shortName, const std::string& longName,
                                     const std::string& description) {
  ChoiceArgumentDef::clear();
  setName(name);
  setShortName(shortName);
  setLongName(longName);
  setDescription(description);
}

void ChoiceArgumentDef::setDefault(const std::string& value) {
  addChoice(value);
  ArgumentDef::setDefault(value);
}

void ChoiceArgumentDef::clear() {
  ArgumentDef::clear();
  // Must follow the base's clear, which sets the count to -1.
  argument_count_ = 1;
  choices_.clear();
}

std::unique_ptr<ArgumentDef> ChoiceArgumentDef::clone() const { return std::make_unique<ChoiceArgumentDef>(*this); }

bool ChoiceArgumentDef::validate(const std::string& value) const { return isValidChoice(value); }

// SubParser

SubParser::SubParser() { clear(); }

SubParser::SubParser(const SubParser& other) { copy(other); }

SubParser& SubParser::operator=(const SubParser& other) {
  // copy() clears this object first, so copying from itself would lose every definition.
  if (this != &other) copy(other);
  return *this;
}

void SubParser::clear() {
  definitions_.clear();
  name_.clear();
  description_.clear();
  help_msg_.clear();
  positional_count_ = -1;
  positional_name_.clear();
  help_def_ = ArgumentDef("help", 'h', "help", -1, "Show this help message");
}

// The definitions are cloned, so later changes to either parser do not reach the other. The help
// option is not copied: clear() has just rebuilt it, and it is the same in each parser.
void SubParser::copy(const SubParser& other) {
  clear();
  for (const auto& def : other.definitions_) definitions_.push_back(def->clone());
  name_ = other.name_;
  description_ = other.description_;
  help_msg_ = other.help_msg_;
  positional_count_ = other.positional_count_;
  positional_name_ = other.positional_name_;
}

int SubParser::addArgumentDef(const ArgumentDef& def) {
  if (!def.isValid()) return -1;
  definitions_.push_back(def.clone());
  return 0;
}

// The option, value and positional loops all ask this one question, so the word that ends a list
// of values is exactly one that parseOptions() will take as an option.
bool SubParser::matchArgumentPrefix(const std::string& arg) {
  if (arg.size() < 2 || arg[0] != '-') return false;
  return arg[1] != '-' || (arg.size() >= 3 && arg[2] != '-');
}

const ArgumentDef* SubParser::findArgumentDef(const std::string& arg, std::string& immediate) const {
  immediate.clear();
  std::string long_name;
  std::string short_name;
  if (StartsWith(arg, "--")) {
    const size_t equals = arg.find('=', 2);
    if (equals == std::string::npos) {
      long_name = arg.substr(2);
    } else {
      // The split is at the first equals sign: "--set=a=b" gives the name "set" and the value
      // "a=b". This form can also carry a value that looks like an option, as in "--offset=-5".
      long_name = arg.substr(2, equals - 2);
      immediate = arg.substr(equals + 1);
    }
  } else if (StartsWith(arg, "-")) {
    // Everything after the dash is one name. Short names hold a single character, so "-ab" is not
    // read as "-a -b" and matches nothing.
    short_name = arg.substr(1);
  }
  // The emptiness tests matter: a word such as "--all" leaves short_name empty, and without them
  // it would match every option that has no short name.
  auto matches = [&](const ArgumentDef& def) {
    return (!def.getShortName().empty() && def.getShortName() == short_name) ||
           (!def.getLongName().empty() && def.getLongName() == long_name);
  };
  // The first match in the order added wins. The built-in help comes last, so a definition that
  // uses "h" or "help" takes precedence over it.
  for (const auto& def : definitions_) {
    if (matches(*def)) return def.get();
  }
  if (matches(help_def_)) return &help_def_;
  return nullptr;
}

void SubParser::printUsageLine(const std::string& program, std::ostream& stream) const {
  stream << "Usage: " << program << " ";
  if (!name_.empty()) stream << name_ << " ";
  for (const auto& def : definitions_) stream << def->toUsage() << " ";
  stream << help_def_.toUsage() << " ";
  if (positional_count_ > 0) stream << "<" << (positional_name_.empty() ? "arguments" : positional_name_) << "> ";
  stream << "\n";
}

void SubParser::printDescriptionLine(std::ostream& stream) const {
  if (!description_.empty()) stream << description_ << "\n";
}

void SubParser::printRequiredArgumentHelp(std::ostream& stream) const {
  stream << "Required arguments: \n";
  for (const auto& def : definitions_) {
    if (def->isRequired()) stream << "    " << def->toHelp() << "\n";
  }
  stream << "\n";
}

void SubParser::printOptionalArgumentHelp(std::ostream& stream) const {
  stream << "Optional arguments: \n";
  for (const auto& def : definitions_) {
    if (!def->isRequired()) stream << "    " << def->toHelp() << "\n";
  }
  stream << "    " << help_def_.toHelp() << "\n";
  stream << "\n";
}

void SubParser::printHelp(const std::string& program, std::ostream& stream) const {
  // A set help text replaces everything, including the usage line and the list of options.
  if (!help_msg_.empty()) {
    stream << help_msg_ << "\n";
    return;
  }
  printUsageLine(program, stream);
  printDescriptionLine(stream);
  stream << "\n";
  printRequiredArgumentHelp(stream);
  printOptionalArgumentHelp(stream);
}

// Argument

const std::vector<std::string>& Argument::getOptional(const std::string& name) const {
  // The reference points into this object, either to the stored list or to the empty member, so it
  // must not be used after a clear() or another parse into the same result.
  const auto found = optional_arg_.find(name);
  return found == optional_arg_.end() ? empty_vector_ : found->second;
}

void Argument::clear() {
  positional_arg_.clear();
  optional_arg_.clear();
  command_name_.clear();
}

// ArgumentParser

ArgumentParser::ArgumentParser() { clear(); }

void ArgumentParser::clear() {
  main_parser_.clear();
  program_name_ = "PROGRAM";
  input_args_.clear();
  current_index_ = 0;
  active_parser_ = nullptr;
  // str("") drops the text, while clear() only resets the stream's state flags; both are needed
  // for a fresh stream.
  error_.str("");
  error_.clear();
}

int ArgumentParser::addSubParser(const SubParser& parser) {
  // Adding an element may move the others, and active_parser_ points into this vector. parse()
  // sets that pointer anew before it is read.
  subparsers_.push_back(parser);
  return 0;
}

int ArgumentParser::parse(int argc, const char** argv, Argument& result) {
  std::vector<std::string> args;
  // Starts at 1 because argv[0] is the program's own name.
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  return parse(args, result);
}

int ArgumentParser::parse(const std::vector<std::string>& args, Argument& result) {
  input_args_ = args;
  current_index_ = 0;
  active_parser_ = nullptr;
  error_.str("");
  error_.clear();
  result.clear();

  // Main options come first and may take the words after them: with an unbounded option "-x", the
  // words "-x build" make "build" a value, not a sub-command. With a count of 0, "build" is left
  // for the lookup below. A word that names no sub-command stays in place and becomes the first
  // positional.
  if (parseOptions(main_parser_, result) != 0) return -1;
  if (current_index_ < input_args_.size()) {
    for (const SubParser& sub : subparsers_) {
      if (sub.getName() == input_args_[current_index_]) {
        active_parser_ = &sub;
        result.command_name_ = sub.getName();
        ++current_index_;
        if (parseOptions(sub, result) != 0) return -1;
        // The index has moved past the command word, so going on would compare later names with
        // the wrong word or read past the end.
        break;
      }
    }
  }
  if (parsePositional(result) != 0) return -1;
  return checkResult(result);
}

int ArgumentParser::parseOptions(const SubParser& parser, Argument& result) {
  while (current_index_ < input_args_.size() && SubParser::matchArgumentPrefix(input_args_[current_index_])) {
    const std::string& arg = input_args_[current_index_];
    std::string immediate;
    const ArgumentDef* def = parser.findArgumentDef(arg, immediate);
    if (def == nullptr) {
      error_ << "Argument '" << arg << "': '" << arg << "' is not a valid argument\n";
      return -1;
    }
    // Moves on before the values are read, so that they start at the word after the option.
    ++current_index_;
    if (!immediate.empty()) {
      // "--name=value" stores its value as written: no count or choice check.
      result.optional_arg_[def->getName()].push_back(immediate);
      // The total still has to match in checkDefinitions(): for an option of one value, "--out=a
      // --out=b" stores two and fails there.
      continue;
    }
    if (parseArgumentDef(*def, result) != 0) return -1;
  }
  return 0;
}

int ArgumentParser::parseArgumentDef(const ArgumentDef& def, Argument& result) {
  const int count = def.getArgumentCount();
  auto entry = result.optional_arg_.find(def.getName());
  // The entry is made even if no value follows, which is how isSet() sees a bare flag. A repeated
  // option adds to the same list until it is full: with a count of 2, "-p 1 -p 2" is accepted, but
  // a third "-p" fails here, as does a second use of a flag with a count of 0.
  if (entry == result.optional_arg_.end()) {
    entry = result.optional_arg_.emplace(def.getName(), std::vector<std::string>()).first;
  } else if (count >= 0 && entry->second.size() >= static_cast<size_t>(count)) {
    error_ << "Argument '" << def.getName() << "': " << "Expect " << count << " argument(s)\n";
    return -1;
  }
  std::vector<std::string>& values = entry->second;
  while (current_index_ < input_args_.size() && !SubParser::matchArgumentPrefix(input_args_[current_index_])) {
    // Stops before validating, so words beyond the count are left for a sub-command or the
    // positionals. Too few values is no error yet, since a repeat of the option may bring the
    // rest.
    if (count >= 0 && values.size() >= static_cast<size_t>(count)) break;
    const std::string& value = input_args_[current_index_];
    if (!def.validate(value)) {
      error_ << "Argument '" << def.getName() << "': '" << value << "' is not a valid argument\n";
      return -1;
    }
    values.push_back(value);
    ++current_index_;
  }
  return 0;
}

int ArgumentParser::parsePositional(Argument& result) {
  for (; current_index_ < input_args_.size(); ++current_index_) {
    const std::string& arg = input_args_[current_index_];
    // Once a positional has been read, no option may follow: "a.txt -v" fails even if "-v" is
    // defined.
    if (SubParser::matchArgumentPrefix(arg)) {
      error_ << "Global: '" << arg << "' is not a valid positional argument";
      return -1;
    }
    result.positional_arg_.push_back(arg);
  }
  return 0;
}

int ArgumentParser::checkDefinitions(const SubParser& parser, const Argument& result) {
  for (const auto& def : parser.definitions()) {
    // The main command and the sub-command fill one map keyed by option name, so an option given
    // before the command word also counts for a sub-command option of the same name.
    const auto given = result.optional_arg_.find(def->getName());
    if (given == result.optional_arg_.end()) {
      if (def->isRequired()) {
        error_ << "Argument '" << def->getName() << "': " << "Required argument";
        return -1;
      }
      continue;
    }
    const int count = def->getArgumentCount();
    // The test for a negative count must come first: -1 cast to size_t is a huge number that would
    // never equal the size.
    if (count >= 0 && given->second.size() != static_cast<size_t>(count)) {
      error_ << "Argument '" << def->getName() << "': " << "Expect " << count << " arguments, "
             << "but threre are " << given->second.size();
      return -1;
    }
  }
  return 0;
}

int ArgumentParser::checkResult(const Argument& result) {
  if (checkDefinitions(main_parser_, result) != 0) return -1;
  if (active_parser_ != nullptr && checkDefinitions(*active_parser_, result) != 0) return -1;
  // A chosen sub-command's positional count replaces the main one. With 0 for the main command and
  // 2 for "build", the words "build a b" pass.
  const SubParser& positional_owner = active_parser_ != nullptr ? *active_parser_ : main_parser_;
  const int wanted = positional_owner.getPositionalCount();
  if (wanted >= 0 && result.positional_arg_.size() != static_cast<size_t>(wanted)) {
    error_ << "Global: " << "Expect " << wanted << " remainders, " << "but threre are "
           << result.positional_arg_.size();
    return -1;
  }
  return 0;
}

void ArgumentParser::printHelp(const std::string& command, std::ostream& stream) const {
  stream << "\n";
  for (const SubParser& sub : subparsers_) {
    if (sub.getName() == command) {
      sub.printHelp(program_name_, stream);
      return;
    }
  }
  main_parser_.printHelp(program_name_, stream);
}

}  // namespace cat
