// veloma: see what the plug-in answers for names, explain a pair of table
// files, try the pass on a text, rename files to a field's value, and choose
// a set of tables.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <sstream>

#include "platform/program.h"
#include "command/commands.h"
#include "command/output.h"

namespace {

using namespace veloma::command;

const char* const kModuleHelp =
    "The plug-in module to use (default: veloma.wdx64 beside this command); its tables lie "
    "beside it";

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"See what the Veloma plug-in answers for file names, explain its table files, "
               "try out the transliteration and rename files safely.",
               "veloma"};
  app.allow_windows_style_options(false);
  app.set_version_flag("--version", std::string("veloma ") + VELOMA_VERSION);
  app.require_subcommand(1);

  FieldsOptions fields;
  CLI::App* fieldsCommand = app.add_subcommand(
      "fields", "Load the module as a file manager does and show its five fields for each path "
                "(the paths need not exist)");
  fieldsCommand->add_option("--module", fields.module, kModuleHelp);
  fieldsCommand->add_option("--format", fields.format, "Output format")
      ->check(CLI::IsMember({"table", "tsv", "json"}))
      ->capture_default_str();
  fieldsCommand->add_flag("-r,--recursive", fields.recursive,
                          "Walk folders and show every entry (links to folders are not followed)");
  fieldsCommand->add_option("--from", fields.from,
                            "Also take the paths from this UTF-8 file, one a line ('#' starts a "
                            "comment)");
  fieldsCommand->add_option("paths", fields.paths, "Paths of files or folders");
  fieldsCommand->callback([&] {
    if (fields.paths.empty() && fields.from.empty()) {
      throw CLI::ValidationError("fields", "give at least one PATH or --from FILE");
    }
  });

  TablesOptions tables;
  CLI::App* tablesCommand = app.add_subcommand(
      "tables", "Read the two table files with the module's own readers and explain what they "
                "take, what they lose and why");
  auto* tablesModule = tablesCommand->add_option("--module", tables.module, kModuleHelp);
  tablesCommand->add_option("--dir", tables.dir, "A folder holding veloma1.tbl and veloma2.tbl")
      ->excludes(tablesModule);
  tablesCommand->add_option("--code-page", tables.codePage,
                            "ANSI code page whose native keys to point out (default: this "
                            "system's)")
      ->check(CLI::NonNegativeNumber);

  TranslitOptions translit;
  CLI::App* translitCommand = app.add_subcommand(
      "translit", "Run the transliteration pass on each text with the tables beside the module");
  translitCommand->add_option("--module", translit.module, kModuleHelp);
  translitCommand->add_option("--code-page", translit.codePage,
                              "Leave the native script of this code page alone, as fields 1 and "
                              "3 do (default: this system's; 0 replaces everything, as fields 2 "
                              "and 4 do)")
      ->check(CLI::NonNegativeNumber);
  translitCommand->add_option("texts", translit.texts, "Texts to transliterate")->required();

  RenameOptions rename;
  CLI::App* renameCommand = app.add_subcommand(
      "rename", "Rename each file or folder to a field's value, never replacing or losing "
                "anything; every rename is logged and can be undone");
  renameCommand->add_option("--module", rename.module, kModuleHelp);
  renameCommand->add_option("--field", rename.field, "The field that gives the new name")
      ->check(CLI::Range(1, 4))
      ->capture_default_str();
  renameCommand->add_flag("--dry-run", rename.dryRun, "Print the plan and change nothing");
  renameCommand->add_option("--log", rename.log,
                            "Append each rename to this file (default: a new "
                            "veloma-rename-<date>-<time>.tsv in the current folder)");
  renameCommand->add_flag("-r,--recursive", rename.recursive,
                          "Rename the entries inside folders too, the deepest first; links are "
                          "renamed as themselves, never followed");
  auto* undo = renameCommand->add_option("--undo", rename.undo,
                                         "Reverse the renames of this log, the newest first");
  auto* renamePaths = renameCommand->add_option("paths", rename.paths, "Files or folders");
  undo->excludes(renamePaths);
  renameCommand->callback([&] {
    if (rename.undo.empty() && rename.paths.empty()) {
      throw CLI::ValidationError("rename", "give at least one PATH, or --undo LOG");
    }
  });

  UseOptions use;
  CLI::App* useCommand = app.add_subcommand(
      "use", "Give a plug-in one of the delivered table sets, or make a copy of the plug-in "
             "under a new name with a set of its own");
  auto* useList = useCommand->add_flag(
      "--list", use.list, "List the sets: code, language, writing system and the entries of "
                          "their two tables");
  auto* useSet = useCommand->add_option("set", use.set, "The set to use (see --list)");
  auto* usePlugin = useCommand->add_option(
      "--plugin", use.plugin,
      "The plug-in whose tables to write (default: veloma.wdx64 beside this command)");
  auto* useAs = useCommand->add_option(
      "--as", use.as,
      "Copy the plug-in beside itself as NAME.wdx64 (and NAME.wdx beside a 32-bit one), with "
      "the set's tables as NAME1.tbl and NAME2.tbl");
  useList->excludes(useSet)->excludes(usePlugin)->excludes(useAs);
  useCommand->callback([&] {
    if (!use.list && use.set.empty()) throw CLI::ValidationError("use", "give a SET, or --list");
  });

  std::vector<std::string> arguments = veloma::platform::ProgramArguments(argc, argv);
  std::reverse(arguments.begin(), arguments.end());
  try {
    app.parse(arguments);
  } catch (const CLI::ParseError& error) {
    std::ostringstream out;
    std::ostringstream err;
    const int code = app.exit(error, out, err);
    Print(out.str());
    veloma::platform::WriteText(veloma::platform::OutputStream::Error, err.str());
    return code == 0 ? kSuccess : kUsageError;
  }

  try {
    if (app.got_subcommand(fieldsCommand)) return RunFields(fields);
    if (app.got_subcommand(tablesCommand)) return RunTables(tables);
    if (app.got_subcommand(translitCommand)) return RunTranslit(translit);
    if (app.got_subcommand(renameCommand)) return RunRename(rename);
    if (app.got_subcommand(useCommand)) return RunUse(use);
  } catch (const std::exception& error) {
    PrintError(error.what());
    return kFailure;
  }
  return kUsageError;
}
