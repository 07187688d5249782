/*
 * Completes tvane's command line in bash, zsh and fish through two cooperating parts. One prints a
 * fixed script for the user's shell to load; the other is the hidden __complete command, which
 * that script runs at each completion with the words typed so far. The answer travels back as
 * plain lines, so the scripts hold no knowledge of commands or flags and stay valid when those
 * change. The line format, the ":files" mark and the name __complete are a contract between the
 * scripts and the command: change them together, and remember that users may have saved an older
 * script to disk.
 */
#include <iostream>

#include "cli/completion.h"
#include "cmd/common.h"

namespace cmd {
namespace {

// Each script asks "tvane __complete <words> <current word>" and reads one
// candidate per line; a line ":files" asks the shell to offer file names.
constexpr const char* kBashScript = R"(# bash completion for tvane
_tvane_complete() {
  local cur="${COMP_WORDS[COMP_CWORD]}" line files=0 rest="$COMP_LINE" blank i
  local -a words=() candidates=()
  # Bash also splits words at "=" and ":"; words written without a blank between them are joined
  # again, so that tvane sees "--flag=value" as it was typed.
  for ((i = 0; i <= COMP_CWORD; i++)); do
    blank="${rest%%[![:space:]]*}"
    if ((i > 0)) && [[ -z $blank ]]; then words[-1]+="${COMP_WORDS[i]}"; else words+=("${COMP_WORDS[i]}"); fi
    rest="${rest:${#blank}+${#COMP_WORDS[i]}}"
  done
  [[ $cur == [=:] ]] && cur=""
  while IFS= read -r line; do
    if [[ $line == ":files" ]]; then files=1; elif [[ -n $line ]]; then candidates+=("$line"); fi
  done < <("${COMP_WORDS[0]}" __complete "${words[@]:1}" 2>/dev/null)
  COMPREPLY=()
  if ((files)); then
    compopt -o filenames 2>/dev/null
    mapfile -t COMPREPLY < <(compgen -f -- "$cur")
  fi
  COMPREPLY+=("${candidates[@]}")
}
complete -F _tvane_complete tvane
)";

// The text must open with "#compdef" on its very first line, with no line break before it, as
// compinit looks there to learn which command the file serves. The words are passed up to CURRENT,
// quoted with (@) so that an empty current word still arrives as an argument. The "--" after
// compadd keeps candidates such as "--complete" from being read as its own options.
constexpr const char* kZshScript = R"(#compdef tvane
_tvane() {
  local line files=0
  local -a candidates
  for line in "${(@f)$(${words[1]} __complete "${(@)words[2,CURRENT]}" 2>/dev/null)}"; do
    if [[ $line == ":files" ]]; then files=1; elif [[ -n $line ]]; then candidates+=("$line"); fi
  done
  (( ${#candidates} )) && compadd -- "${candidates[@]}"
  (( files )) && _files
  return 0
}
# Loaded from a folder of $fpath, this file is the body of _tvane: complete right away. Sourced,
# it registers the function.
if [[ $funcstack[1] == _tvane ]]; then
  _tvane "$@"
else
  compdef _tvane tvane
fi
)";

// The tokens before the cursor and the one under it are gathered separately, then the first, the
// program as typed, is run with the rest. The -f on the last line turns off fish's own file names,
// so files are offered only when the ":files" line comes.
constexpr const char* kFishScript = R"(# fish completion for tvane
function __tvane_complete
    set -l tokens (commandline -opc) (commandline -ct)
    for line in ($tokens[1] __complete $tokens[2..-1] 2>/dev/null)
        if test "$line" = ":files"
            __fish_complete_path (commandline -ct)
        else if test -n "$line"
            echo $line
        end
    end
end
complete -c tvane -f -a '(__tvane_complete)'
)";

// The action keeps just the pointer to the script, so pass text that lives as long as the program,
// as the literals above do; shell and install are copied into the help. The script is printed as
// it stands, its final line break included.
std::unique_ptr<cli::Command> ScriptCommand(Runtime& rt, const char* shell, const char* script,
                                            const std::string& install) {
  auto c = Leaf(rt, shell, std::string("Generate the autocompletion script for ") + shell,
                cli::Command::kNoArgRule, [script](cli::Context& ctx, Runtime&) { ctx.out << script; },
                std::string("Generate the autocompletion script for ") + shell + ".\n\n" + install);
  // The action ignores its Runtime, so a script can be printed before anything has been
  // configured.
  c->skip_init = true;
  return c;
}

}  // namespace

std::unique_ptr<cli::Command> NewCompletionCommand(Runtime& rt) {
  auto group = Group("completion [command]", "Generate the autocompletion script for the specified shell",
                     "Generate the autocompletion script for tvane for the specified shell.\n"
                     "See each sub-command's help for details on how to use the generated script.");
  // Kept out of the root's command list, which users and scripts know as it stands.
  group->hidden = true;
  // For "tvane batch export --complete=f" bash hands over "--complete", "=" and "f" as three
  // words; the script finds no blank between them and sends "--complete=f" as one. It puts the
  // candidates into COMPREPLY without filtering, and bash does not filter them either, so
  // __complete has to return only those that fit the current word.
  group->Add(ScriptCommand(rt, "bash", kBashScript,
                           "The script needs bash alone, not the bash-completion package.\n\n"
                           "To load completions in your current shell session:\n\n"
                           "\tsource <(tvane completion bash)\n\n"
                           "To load completions in every new session, add this line to your ~/.bashrc:\n\n"
                           "\tsource <(tvane completion bash)\n\n"
                           "Where the bash-completion package is installed, you may instead write the script "
                           "once to its folder,\nfor every user:\n\n"
                           "\ttvane completion bash > /usr/share/bash-completion/completions/tvane\n\n"
                           "or for you alone:\n\n"
                           "\tmkdir -p ~/.local/share/bash-completion/completions\n"
                           "\ttvane completion bash > ~/.local/share/bash-completion/completions/tvane\n"));
  group->Add(ScriptCommand(rt, "zsh", kZshScript,
                           "Shell completion must be enabled: your ~/.zshrc runs compinit (autoload -U compinit; "
                           "compinit).\n\n"
                           "To load completions in your current shell session:\n\n"
                           "\tsource <(tvane completion zsh)\n\n"
                           "To load completions in every new session, add this line to your ~/.zshrc, after the "
                           "one that runs compinit:\n\n"
                           "\tsource <(tvane completion zsh)\n\n"
                           "or write the script once to a folder of $fpath, for every user:\n\n"
                           "\ttvane completion zsh > /usr/local/share/zsh/site-functions/_tvane\n"));
  group->Add(ScriptCommand(rt, "fish", kFishScript,
                           "To load completions in your current shell session:\n\n"
                           "\ttvane completion fish | source\n\n"
                           "To load completions in every new session, add this line to your "
                           "~/.config/fish/config.fish:\n\n"
                           "\ttvane completion fish | source\n\n"
                           "or write the script once to fish's folder of completions, for you alone:\n\n"
                           "\ttvane completion fish > ~/.config/fish/completions/tvane.fish\n\n"
                           "or for every user:\n\n"
                           "\ttvane completion fish > /usr/share/fish/vendor_completions.d/tvane.fish\n"));
  return group;
}

// Holds the root by reference and walks it when run, so commands added to the root after this one
// are completed too; the root must outlive this command.
std::unique_ptr<cli::Command> NewCompleteRequestCommand(Runtime& rt, cli::Command& root) {
  auto c = Leaf(rt, "__complete", "Request shell completions", cli::Command::kNoArgRule,
                [&root](cli::Context& ctx, Runtime&) {
                  cli::Completion done = cli::Complete(root, ctx.args);
                  // One candidate per line is what the scripts split on, so a candidate must not
                  // hold a line break.
                  for (const auto& word : done.candidates) ctx.out << word << "\n";
                  if (done.files) ctx.out << ":files\n";
                });
  c->hidden = true;
  c->skip_init = true;
  // The arguments are the words being completed, not flags for this command: in "__complete batch
  // export --com" the last word must reach Complete untouched instead of being refused as an
  // unknown flag.
  c->disable_flag_parsing = true;
  return c;
}

}  // namespace cmd
