// veloma: see what the plug-in answers for names, explain a pair of table
// files, try the pass on a text, rename files to a field's value, and choose
// a set of tables.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "command/commands.h"
#include "command/output.h"
#include "command/text.h"
#include "platform/program.h"

namespace {

using namespace veloma::command;

const char* const kModuleHelp =
    "The plug-in module to use (default: veloma.wdx64 beside this command); its tables lie "
    "beside it";

// A path option: the UTF-8 argument becomes a path here, once, as the
// system names files.
CLI::Option* AddPath(CLI::App* command, const std::string& name, std::filesystem::path* path,
                     const std::string& help) {
  // The lambda runs during parsing and keeps the pointer, so the options struct must still exist
  // then. A check added to the returned option sees the UTF-8 text, before it becomes a path.
  return command->add_option_function<std::string>(
      name, [path](const std::string& text) { *path = PathFromUtf8(text); }, help);
}

CLI::Option* AddPaths(CLI::App* command, const std::string& name,
                      std::vector<std::filesystem::path>* paths, const std::string& help) {
  return command->add_option_function<std::vector<std::string>>(
      name,
      [paths](const std::vector<std::string>& texts) {
        // Appending keeps the paths in the order they were given.
        for (const std::string& text : texts) paths->push_back(PathFromUtf8(text));
      },
      help);
}

// Like the other Add functions below, registers one subcommand, ties its options to the caller's
// struct and returns the subcommand, so that main can later ask whether the user chose it.
CLI::App* AddFields(CLI::App* app, FieldsOptions* options) {
  CLI::App* command = app->add_subcommand(
      "fields",
      "Load the module as a file manager does and show its five fields for each path "
      "(the paths need not exist)");
  AddPath(command, "--module", &options->module, kModuleHelp);
  command->add_option("--format", options->format, "Output format")
      ->check(CLI::IsMember({"table", "tsv", "json"}))
      ->capture_default_str();
  command->add_flag("-r,--recursive", options->recursive,
                    "Walk folders and show every entry (links to folders are not followed)");
  AddPath(command, "--from", &options->from,
          "Also take the paths from this UTF-8 file, one a line ('#' starts a comment)");
  AddPaths(command, "paths", &options->paths, "Paths of files or folders");
  // Neither the paths nor --from can be marked as required, since one of them is enough. The
  // callback runs within parsing, after the options are stored, so its ValidationError is caught
  // in Parse and ends as a usage error.
  command->callback([options] {
    if (options->paths.empty() && options->from.empty()) {
      throw CLI::ValidationError("fields", "give at least one PATH or --from FILE");
    }
  });
  return command;
}

CLI::App* AddTables(CLI::App* app, TablesOptions* options) {
  CLI::App* command = app->add_subcommand(
      "tables",
      "Read the two table files with the module's own readers and explain what they "
      "take, what they lose and why");
  CLI::Option* module = AddPath(command, "--module", &options->module, kModuleHelp);
  // --dir names the folder of the tables outright, while --module leads to the tables beside a
  // module, so the two cannot be given together.
  AddPath(command, "--dir", &options->dir, "A folder holding veloma1.tbl and veloma2.tbl")
      ->excludes(module);
  // A negative number cannot be typed, because CodePageOption reads one as a request for the
  // system's own code page.
  command
      ->add_option("--code-page", options->codePage,
                   "ANSI code page whose native keys to point out (default: this system's)")
      ->check(CLI::NonNegativeNumber);
  return command;
}

CLI::App* AddTranslit(CLI::App* app, TranslitOptions* options) {
  CLI::App* command = app->add_subcommand(
      "translit", "Run the transliteration pass on each text with the tables beside the module");
  AddPath(command, "--module", &options->module, kModuleHelp);
  // 0 passes the check and is a choice of its own here, so it must not be treated as an option
  // left out.
  command
      ->add_option("--code-page", options->codePage,
                   "Leave the native script of this code page alone, as fields 1 and 3 do "
                   "(default: this system's; 0 replaces everything, as fields 2 and 4 do)")
      ->check(CLI::NonNegativeNumber);
  command->add_option("texts", options->texts, "Texts to transliterate")->required();
  return command;
}

CLI::App* AddRename(CLI::App* app, RenameOptions* options) {
  CLI::App* command = app->add_subcommand(
      "rename",
      "Rename each file or folder to a field's value, never replacing or losing "
      "anything; every rename is logged and can be undone");
  AddPath(command, "--module", &options->module, kModuleHelp);
  // Field 0 is outside the range because it answers with a flag, not with a text that could become
  // a name.
  command->add_option("--field", options->field, "The field that gives the new name")
      ->check(CLI::Range(1, 4))
      ->capture_default_str();
  command->add_flag("--dry-run", options->dryRun, "Print the plan and change nothing");
  // An empty --log or --undo, as an empty variable in a script gives, is
  // said so, not taken for the default or for none.
  const CLI::Validator namesSomething(
      [](std::string& path) {
        // A validator returns its complaint; an empty string accepts the value.
        return path.empty() ? std::string("an empty path names nothing") : std::string();
      },
      "PATH");
  AddPath(command, "--log", &options->log,
          "Append each rename to this file (default: a new veloma-rename-<date>-<time>.tsv in "
          "the current folder)")
      ->check(namesSomething);
  command->add_flag("-r,--recursive", options->recursive,
                    "Rename the entries inside folders too, the deepest first; links are "
                    "renamed as themselves, never followed");
  CLI::Option* undo = AddPath(command, "--undo", &options->undo,
                              "Reverse the renames of this log, the newest first")
                          ->check(namesSomething);
  CLI::Option* paths = AddPaths(command, "paths", &options->paths, "Files or folders");
  // An undo takes its entries from the log, so paths given beside it would have no part in it.
  undo->excludes(paths);
  // Giving both is already refused by the exclusion above, which is checked before this callback
  // runs, so only giving neither is left to catch.
  command->callback([options] {
    if (options->undo.empty() && options->paths.empty()) {
      throw CLI::ValidationError("rename", "give at least one PATH, or --undo LOG");
    }
  });
  return command;
}

CLI::App* AddUse(CLI::App* app, UseOptions* options) {
  CLI::App* command = app->add_subcommand(
      "use",
      "Give a plug-in one of the delivered table sets, or make a copy of the plug-in "
      "under a new name with a set of its own");
  CLI::Option* list = command->add_flag(
      "--list", options->list,
      "List the sets: code, language, writing system and the entries of their two tables");
  CLI::Option* set = command->add_option("set", options->set, "The set to use (see --list)");
  CLI::Option* plugin =
      AddPath(command, "--plugin", &options->plugin,
              "The plug-in whose tables to write (default: veloma.wdx64 beside this command)");
  CLI::Option* as = command->add_option(
      "--as", options->as,
      "Copy the plug-in beside itself as NAME.wdx64 (and NAME.wdx beside a 32-bit one), with "
      "the set's tables as NAME1.tbl and NAME2.tbl");
  // A listing needs no set, plug-in or new name, so --list beside one of them is a usage error
  // rather than an option silently passed over.
  list->excludes(set)->excludes(plugin)->excludes(as);
  command->callback([options] {
    // --plugin or --as without a set ends here too, since neither says which tables to write.
    if (!options->list && options->set.empty()) {
      throw CLI::ValidationError("use", "give a SET, or --list");
    }
  });
  return command;
}

// A subcommand as parsed, and what runs it.
struct Subcommand {
  // Owned by the App it was added to, so it is valid only as long as that App is.
  CLI::App* parsed;
  // Refers to the options struct instead of copying it, so it sees what parsing stored; call it
  // only after Parse has returned true.
  std::function<int()> run;
};

// Parses the arguments into `app`; false, with `status` set, when the
// program ends there (--help, --version, a usage error).
bool Parse(CLI::App* app, int argc, char** argv, int* status) {
  std::vector<std::string> arguments = veloma::platform::ProgramArguments(argc, argv);
  // This overload of CLI11's parse expects the arguments last first, without the program's name;
  // unreversed, the subcommand would be read after its own options.
  std::reverse(arguments.begin(), arguments.end());
  try {
    app->parse(arguments);
    return true;
  } catch (const CLI::ParseError& error) {
    // CLI11 writes into these strings instead of the standard streams, so that its text goes out
    // through the platform's writer like the command's other output.
    std::ostringstream out;
    std::ostringstream err;
    // Gives 0 for --help and --version, whose text lands in `out`. CLI11 has a separate code for
    // each kind of error; they are all folded into kUsageError below.
    const int code = app->exit(error, out, err);
    Print(out.str());
    // PrintError would not do here: it escapes line breaks, and a usage message may have several
    // lines.
    veloma::platform::WriteText(veloma::platform::OutputStream::Error, err.str());
    *status = code == 0 ? kSuccess : kUsageError;
    return false;
  }
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{
      "See what the Veloma plug-in answers for file names, explain its table files, "
      "try out the transliteration and rename files safely.",
      "veloma"};
  // On Windows, CLI11 by default takes an argument such as /x for an option. This must come before
  // the subcommands are added, because each copies the setting from its parent when it is created.
  app.allow_windows_style_options(false);
  app.set_version_flag("--version", std::string("veloma ") + VELOMA_VERSION);
  // Parsing fails when no subcommand is given, so after a successful Parse the loop below has one
  // to run.
  app.require_subcommand(1);

  // These must live until the chosen subcommand has run: the parser's callbacks hold pointers to
  // them and the run functions hold references.
  FieldsOptions fields;
  TablesOptions tables;
  TranslitOptions translit;
  RenameOptions rename;
  UseOptions use;
  // The entries are evaluated in order, so this is also the order in which the subcommands are
  // registered with the parser.
  const Subcommand subcommands[] = {
      {AddFields(&app, &fields), [&] { return RunFields(fields); }},
      {AddTables(&app, &tables), [&] { return RunTables(tables); }},
      {AddTranslit(&app, &translit), [&] { return RunTranslit(translit); }},
      {AddRename(&app, &rename), [&] { return RunRename(rename); }},
      {AddUse(&app, &use), [&] { return RunUse(use); }},
  };

  int status = kUsageError;
  if (!Parse(&app, argc, argv, &status)) return status;
  try {
    for (const Subcommand& subcommand : subcommands) {
      if (app.got_subcommand(subcommand.parsed)) return subcommand.run();
    }
  } catch (const std::exception& error) {
    // An exception out of a subcommand becomes one line on the error stream and kFailure, which
    // keeps it apart from a usage error.
    PrintError(error.what());
    return kFailure;
  }
  return kUsageError;
}
