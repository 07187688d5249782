// Writes the manual page tvane(1) from the command tree and the README's section on the JSON
// path syntax, so that the page says what this build does. Run by the build:
//   tvane-man README.md tvane.1
#include <algorithm>
#include <iostream>
#include <string>

#include "base/file_io.h"
#include "base/file_writer.h"
#include "cli/command.h"
#include "cmd/root.h"
#include "config/file_format.h"
#include "net/transport.h"
#include "man/roff.h"
#include "support/doc_examples.h"

namespace {

// Stands in for the network when the command tree is built: Send writes nothing to the stream and
// returns a default-made response, so a command that did call it would get an empty answer and not
// a connection.
class NoTransport : public net::Transport {
 public:
  net::Response Send(const net::Request&, std::ostream&) override { return {}; }
};

using man::Escape;
using man::HelpText;
using man::Inline;

// A tagged paragraph: the tag in bold, then the text.
std::string Item(std::string_view tag, std::string_view markdown) {
  // .TP takes the next input line as the tag and what follows as its indented text, so the tag
  // must stay on one line. The tag goes through Escape and the text through Inline: backquotes in
  // a tag print as backquotes, while in the text they turn bold.
  return ".TP\n\\fB" + Escape(tag) + "\\fR\n" + Inline(markdown) + "\n";
}

// Builds its own tag instead of calling Item, because the tag mixes bold names with an italic type
// and Item would escape those font changes. A flag with shorthand x and name a-b gets the tag
// \fB\-x\fR, \fB\-\-a\-b\fR, then its type if it has one.
std::string FlagItem(const cli::Flag& f) {
  // A zero shorthand means that the flag has only its long form; the tag then starts with the two
  // dashes.
  std::string tag = f.shorthand ? "\\fB\\-" + std::string(1, f.shorthand) + "\\fR, " : "";
  tag += "\\fB\\-\\-" + Escape(f.name) + "\\fR";
  if (const std::string type = cli::TypeName(f.kind); !type.empty()) tag += " \\fI" + type + "\\fR";
  // The usage is escaped, not read as Markdown, so backquotes or asterisks in it print as typed.
  std::string text = Escape(f.usage);
  // A default is told only where it differs from the zero value of its kind; otherwise the text
  // ends with the usage.
  if (!f.DefaultIsZero()) text.append(" ").append(Escape(f.DefaultNote()));
  return ".TP\n" + tag + "\n" + text + "\n";
}

// Every command under `c`, in name order, each with its usage, help and own flags. The help
// switch and the root's flags, which every command has, are told once under OPTIONS.
std::string Commands(const cli::Command& c) {
  // The pointers are borrowed from the tree, so sorting them leaves the order of the commands in
  // the tree itself as it was.
  std::vector<const cli::Command*> sorted;
  for (const auto& child : c.children()) {
    // Names that start with "__" are the program's own, asked by completion scripts.
    if (!child->Name().starts_with("__")) sorted.push_back(child.get());
  }
  std::sort(sorted.begin(), sorted.end(), [](auto* a, auto* b) { return a->Name() < b->Name(); });
  std::string out;
  for (const cli::Command* sub : sorted) {
    // A runnable command shows its parent's path and its own use line; one that only groups others
    // shows its own path and a placeholder. Under "tvane document", a use of "pdf ID" would give
    // "tvane document pdf ID", while the group itself gives "tvane document [command]".
    const std::string usage = sub->Runnable() ? c.CommandPath() + " " + sub->use : sub->CommandPath() + " [command]";
    // The quotes make the whole usage one argument of .SS. Escape turns a double quote inside it
    // into \(dq, so the argument can't end early.
    out += ".SS \"" + Escape(usage) + "\"\n";
    // The short help stands in where a command has no long one, so that the heading is not left
    // without text.
    out += HelpText(sub->long_help.empty() ? sub->short_help : sub->long_help);
    for (const cli::Flag* f : sub->LocalFlags()) {
      if (f->name != "help") out += FlagItem(*f);
    }
    // Goes down before moving to the next sibling, so a command's subcommands follow it directly,
    // all under the same heading level. A command without children adds an empty string, which
    // ends the recursion.
    out += Commands(*sub);
  }
  return out;
}

// Pairs of key and Markdown text, printed in this order. Page adds the variable's name to each
// key, so only the bare key belongs here: API_TOKEN becomes "API_TOKEN, TERRAVANE_API_TOKEN".
constexpr std::string_view kKeys[][2] = {
    {"API_EMAIL", "The e-mail address of your Terravane account (`config set --email`, `login --email`)."},
    {"API_PASSWORD", "Its password (`config set --password`, `login --password`, or `--password-stdin`)."},
    {"API_TOKEN", "The token that `login` obtains and stores; every request to the services sends it."},
    {"DOCUMENT_GROUP_ID", "The document group to work in (`config set --document_group_id`, or "
                          "`--document_group_id` on any command for one run)."},
    {"COMPANY_ID", "Your company, read by the `order` commands (`config set --company_id`)."},
};

// Unlike kKeys, the first column is printed as it stands, with no prefix added, so it holds the
// full names; one entry may name several variables. The second column is Markdown.
constexpr std::string_view kEnvironment[][2] = {
    {"TVANE_STALL_SECONDS", "A request during which nothing arrives for this many seconds (default 300) ends as one "
                            "without response. There is no limit on a request's whole duration."},
    {"TVANE_MAX_ANSWER_MB", "An answer held in memory may not grow beyond this many MiB once decompressed "
                            "(default 2048); beyond, the request ends as one without response."},
    {"TVANE_FRESH_CONNECTIONS", "`1`: a new connection for every request, to measure what reusing them saves."},
    {"TVANE_DEBUG", "`1`: each request writes one line to standard error when it ends, with the prefix `tvane:`: method, "
                    "address without credentials, HTTP version, status (`-` without answer, then the error), "
                    "bytes received, milliseconds, and whether the connection was new or reused. The token and "
                    "the password never show."},
    {"HTTPS_PROXY, HTTP_PROXY, NO_PROXY", "The proxy for https and http addresses, and the hosts reached "
                                          "without one (the lower-case names too). Loopback addresses never go "
                                          "through a proxy."},
    {"SSL_CERT_FILE, SSL_CERT_DIR", "A file or a folder of trusted certificates in place of the system's store. "
                                    "Unless `SSL_CERT_FILE` names a file other than the system's bundle, a hashed "
                                    "folder (`SSL_CERT_DIR`, else the system's) is trusted in place of the bundle, "
                                    "which is then not read."},
    {"TVANE_SYSTEM_CA_FILE", "The file that counts as the system's bundle in that rule (for tests)."},
    {"HOME", "Where the configuration file is kept."},
    {"TMPDIR", "Where `document pdf` and `document asset` save their files (default /tmp)."},
    {"TERM", "`dumb`: no progress line, even at a terminal."},
};

// Appends the sections in the order in which they are printed and returns the whole page as one
// string. The root must have its help flags by now, since OPTIONS lists the root's own flags and
// Commands leaves "help" out everywhere else.
std::string Page(cli::Command& root, const testsupport::DocExamples& paths, const std::string& version) {
  // The empty third argument of .TH is the date, so the text does not depend on the day of the
  // build. .nh turns hyphenation off, which could otherwise put a dash into a command name at a
  // line's end, and .ad l keeps the spaces between words from being stretched.
  std::string out = ".TH TVANE 1 \"\" \"tvane " + Escape(version) + "\" \"User Commands\"\n.nh\n.ad l\n";
  out += ".SH NAME\ntvane \\- the command-line client of Terravane\n";
  // .RI sets its arguments in roman and italic by turns and joins them without spaces, so the line
  // prints [flags] with only the word in italics.
  out += ".SH SYNOPSIS\n.B tvane\n.I command\n.RI [ flags ]\n.PP\n.B tvane\n.B \\-\\-version\n";
  out += ".SH DESCRIPTION\n" + HelpText(root.long_help);
  out += ".PP\n" +
         Inline("Every run prints the banner `Terravane CLI (<version>)` and a line `--` first; `tail -n +3` "
                "strips them in a pipe. Output that scripts read goes to standard output; errors of the command "
                "line go to standard error. Answers of the service, error answers included, are printed as "
                "they come.") +
         "\n";
  out += ".PP\n" +
         Inline("Where a command reads a file (`batch import file`, `batch import document`, `autocompletes "
                "import`, `batchfile info`, `batchfile find`), `-` stands for standard input; `./-` names a "
                "file called `-`.") +
         "\n";
  out += ".SH OPTIONS\nEvery command takes these flags.\n";
  for (const cli::Flag* f : root.LocalFlags()) out += FlagItem(*f);
  out += ".SH COMMANDS\n" + Commands(root);

  out += ".SH CONFIGURATION\n" +
         Inline("Values are read, highest precedence first, from the command's own flags, the environment "
                "variables `TERRAVANE_<KEY>`, and the configuration file. `config set` and `login` save them "
                "to the file.") +
         "\n";
  for (const auto& [key, text] : kKeys) out += Item(std::string(key) + ", TERRAVANE_" + std::string(key), text);
  out += ".SS Service addresses\n" +
         Inline("Where the Terravane services live, as keys of the configuration or `TERRAVANE_<KEY>` "
                "variables. A configuration file found in the working directory may not set them: they are "
                "ignored there.") +
         "\n";
  // The addresses come from the table the commands declare, so a changed default reaches the page
  // without an edit here.
  for (const cmd::ServiceAddress& a : cmd::ServiceAddresses()) {
    out += Item(std::string(a.key) + ", TERRAVANE_" + a.key, std::string("default: ") + a.default_address);
  }

  out += ".SH FILES\n";
  std::string names;
  // The separator goes before each name but the first. Extensions a and b would give `.tvane.a`,
  // `.tvane.b`, with the backquotes kept because Item later turns them into bold.
  for (std::string_view extension : config::kExtensions) {
    names += std::string(names.empty() ? "" : ", ") + "`.tvane." + std::string(extension) + "`";
  }
  out += Item("./.tvane.yaml, ~/.tvane.yaml",
              "The configuration file, looked for in the working directory and then in the home directory "
              "under any of the names " + names + "; `--config-file` names another one. It holds the password and "
              "the token, so it is kept readable by you alone.");
  out += ".SH ENVIRONMENT\n";
  for (const auto& [name, text] : kEnvironment) out += Item(name, text);

  out += ".SH EXIT STATUS\n";
  // The statuses are plain text, not taken from the program, so a change to an exit status has to
  // be made here as well.
  out += Item("0", "The command ran. Answers of the service, error answers included, do not change the status.");
  out += Item("1", "An error of the command line (unknown command or flag, too few arguments), a home directory "
                   "that cannot be found, output that cannot be written, or a malformed path.");
  out += Item("141", "The reader of standard output went away (`tvane ... | head`); the command still finished "
                     "its work.");
  out += Item("130, 143", "The run was interrupted (Ctrl-C) or terminated; a file being written is removed and "
                          "the one it was to replace is kept whole.");

  out += ".SH DIAGNOSTICS\n" +
         Inline("Where a failure looks like a result, a line on standard error says what to look at; standard "
                "output and the exit status stay as they are. `TVANE_DEBUG=1` also shows every request.") +
         "\n";
  // These tags are typed out too; a hint that is reworded where it is printed must be reworded
  // here. Their backquotes print as they are, because Item escapes its tag.
  out += Item("Hint: the service refused the token: run `tvane login`",
              "An answer with status 401 or 403 to a request carrying the token; once per run, and not for "
              "`login` itself.");
  out += Item("Hint: SSL_CERT_FILE (a file) or SSL_CERT_DIR (a folder) choose the trusted certificates",
              "The service's certificate could not be verified, or the certificate file could not be read.");
  out += Item("Hint: the request went through the proxy ...",
              "The proxy, named without its user name and password, could not be resolved or reached, or "
              "refused the request.");
  out += Item("Hint: no viewer was found: xdg-open is not on PATH",
              "`document pdf --open` saved the PDF but found no program to show it (`open` on macOS).");

  out += ".SH JSON PATH SYNTAX\n" + man::Section(paths.blocks);
  out += ".SH SEE ALSO\n" + Inline("`tvane help <command>`; the README of the tvane sources.") + "\n";
  return out;
}

}  // namespace

// Returns 2 for a wrong number of arguments, 1 when reading or writing fails, and 0 once the page
// is in place.
int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: tvane-man README.md OUTPUT\n";
    return 2;
  }
  std::string readme;
  // An empty string means success; anything else is the message to show.
  if (std::string error = base::ReadWholeFile(argv[1], &readme); !error.empty()) {
    std::cerr << error << "\n";
    return 1;
  }
  // The section is found by this heading text, so renaming it in the README needs the same change
  // here. An error ends the run before the output is opened, which leaves an earlier page
  // untouched.
  const testsupport::DocExamples paths = testsupport::ReadDocExamples(readme, "### JSON path syntax");
  if (!paths.error.empty()) {
    std::cerr << argv[1] << ": " << paths.error << "\n";
    return 1;
  }
  // The page is written from the commands' declarations; nothing is run, so nothing is sent.
  NoTransport transport;
  // Locals are destroyed in reverse order, so the transport and the runtime outlive the command
  // tree made from them below. Keep them declared before it.
  cmd::Runtime rt{.version = TVANE_VERSION,
                  .store = config::Store(config::Environment{}),
                  .in = std::cin,
                  .transport = transport};
  auto root = cmd::NewRootCommand(rt);
  // Must come before Page, which reads the flags off the tree.
  cli::AddHelpFlags(*root);
  base::FileWriter file;
  // Each step runs only if the one before it succeeded: the page is built after the file has
  // opened, and Commit is reached only when the whole page was written. Whichever step fails, its
  // message is in file.Error().
  if (!file.Open(argv[2]) || !file.Write(Page(*root, paths, TVANE_VERSION)) || !file.Commit()) {
    std::cerr << file.Error() << "\n";
    return 1;
  }
  return 0;
}
