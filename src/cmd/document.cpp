#include <sstream>
#include <vector>

#include "base/file_writer.h"
#include "base/text.h"
#include "cmd/base64.h"
#include "cmd/common.h"
#include "cmd/in_order.h"
#include "cmd/openbrowser.h"
#include "json/json.h"
#include "net/client.h"
#include "tvapi/document.h"

namespace cmd {
namespace {

// A document command's work for the document ctx.args[0], in a session.
using DocumentAction = std::function<void(cli::Context& ctx, const tvapi::Session& session)>;

// Requests in flight at most while ids from standard input are worked on.
constexpr size_t kInFlight = 8;

// The ids standard input gives, one a line, blanks around them and blank lines left out.
std::vector<std::string> IdsFrom(std::istream& in) {
  std::vector<std::string> ids;
  for (std::string line; std::getline(in, line);) {
    const std::string_view id = base::Trim(line, " \t\r");
    if (!id.empty()) ids.emplace_back(id);
  }
  return ids;
}

// The run action of a document command: the work for the document id given, or, for "-", for
// every id standard input gives, each printed as alone, in the input's order, with up to
// kInFlight requests in flight (each worker on connections of its own).
Action ForEachDocument(DocumentAction action) {
  return [action = std::move(action)](cli::Context& ctx, Runtime& rt) {
    const tvapi::Session& session = Session(rt);
    if (ctx.args[0] != "-") return action(ctx, session);
    const std::vector<std::string> ids = IdsFrom(rt.in);
    // Each worker beyond the first sends on connections of its own.
    std::vector<std::unique_ptr<net::Transport>> transports;
    while (transports.size() + 1 < std::min(kInFlight, ids.size())) {
      std::unique_ptr<net::Transport> another = session.transport.Alongside();
      if (!another) break;
      transports.push_back(std::move(another));
    }
    InOrder(
        ids.size(), transports.size() + 1, 4 * kInFlight,
        [&](size_t item, size_t worker) {
          std::ostringstream out;
          std::ostringstream err;
          net::Transport& transport = worker == 0 ? session.transport : *transports[worker - 1];
          const tvapi::Session alone{session.indexing,   session.portal, session.login,
                                     session.release,    session.user_agent, session.token,
                                     session.document_group_id, transport, err};
          std::vector<std::string> args = ctx.args;
          args[0] = ids[item];
          cli::Context one{ctx.command, std::move(args), out, err};
          action(one, alone);
          return Printed{std::move(out).str(), std::move(err).str()};
        },
        [&](size_t, Printed& printed) {
          ctx.out << printed.out;
          if (printed.err.empty()) return;
          ctx.out.flush();
          net::WriteWhole(ctx.err, printed.err);
        });
  };
}

// Fetches the asset into a file opened beforehand (so that an unusable path is told before
// anything is fetched), its bytes written as they arrive; an answer that did not come whole
// leaves the file empty, as no answer does. Returns whether the file is in place, else prints
// why not.
bool FetchInto(cli::Context& ctx, base::FileWriter& file, const std::string& doc_id, const std::string& asset_id,
               const tvapi::Session& session) {
  const tvapi::Outcome got = tvapi::GetAssetFromDocumentId(
      session, doc_id, asset_id, [&file](std::string_view bytes, std::string& error) {
        if (file.Write(bytes)) return true;
        error = file.Error();
        return false;
      });
  if ((got.answered || file.Clear()) && file.Commit()) return true;
  ctx.out << file.Error() << "\n";
  return false;
}

// Delivers an asset's bytes: base64 wins over raw bytes, both over a named file, and without
// any of them the bytes go to a new temporary file.
void RunAsset(cli::Context& ctx, const tvapi::Session& session) {
  const auto fetch = [&] { return tvapi::GetAssetFromDocumentId(session, ctx.args[0], ctx.args[1]).text; };
  base::FileWriter file;
  if (ctx.Given("base64")) {
    ctx.out << Base64Encode(fetch()) << "\n";
  } else if (ctx.Given("binary")) {
    ctx.out << fetch() << "\n";
  } else if (!(ctx.String("file").empty() ? file.OpenUnique(base::TemporaryFolder(), "tvane", "")
                                          : file.Open(ctx.String("file")))) {
    ctx.out << file.Error() << "\n";
  } else if (FetchInto(ctx, file, ctx.args[0], ctx.args[1], session) && ctx.String("file").empty()) {
    ctx.out << "No output specified, file written to: " << file.path() << "\n";
  }
}

// Saves the document's PDF to a temporary file named after the document and, with --open,
// shows it in the desktop's viewer. Without a PDF asset id nothing is fetched.
void RunPdf(cli::Context& ctx, const tvapi::Session& session) {
  const std::string& doc_id = ctx.args[0];
  const std::string assets = tvapi::GetAssetsFromDocumentId(session, doc_id).text;
  if (assets.empty()) {
    ctx.out << "There are no assets associated with this document\n";
    return;
  }
  const std::string pdf_id = json::Get(assets, "pdf.id").String();
  if (pdf_id.empty()) {
    ctx.out << "This document has no PDF asset\n" << assets << "\n";
    return;
  }
  base::FileWriter file;
  if (!file.OpenUnique(base::TemporaryFolder(), doc_id + ".", ".pdf")) {
    ctx.out << file.Error() << "\n";
    return;
  }
  if (!FetchInto(ctx, file, doc_id, pdf_id, session)) return;
  ctx.out << "PDF saved to: " << file.path() << "\n";
  if (ctx.Given("open")) {
    std::string hint;
    if (std::string error = openbrowser("file://" + file.path(), &hint); !error.empty()) ctx.out << error << "\n";
    if (!hint.empty()) ctx.err << hint << "\n";
  }
}

// Prints the ids of the documents found by searching for the instruments the document refers to.
// A search that gets no answer says so on standard output.
void RunRelated(cli::Context& ctx, const tvapi::Session& session) {
  for (const std::string& id : tvapi::GetRelatedDocumentIds(session, ctx.args[0], ctx.out).ids) {
    ctx.out << id << "\n";
  }
}

// Prints the text of what the operation gives for the document.
DocumentAction PrintDocument(IdOperation operation) {
  return [operation](cli::Context& ctx, const tvapi::Session& session) {
    ctx.out << operation(session, ctx.args[0]).text << "\n";
  };
}

}  // namespace

std::unique_ptr<cli::Command> NewDocumentCommand(Runtime& rt) {
  auto group = Group("document [command]", "Get information about a document");
  group->min_args = 1;
  group->Add(Leaf(rt, "json [docid]", "Return the JSON body of a given document ID", 1,
                  ForEachDocument(PrintDocument(tvapi::GetJsonFromDocumentId))));
  auto& pdf = group->Add(Leaf(rt, "pdf [docid]", "Return the PDF asset for a given document ID", 1, ForEachDocument(RunPdf)));
  BoolFlag(pdf, "open", "Open the PDF in default viewer");
  group->Add(Leaf(rt, "versions [docid]", "List versions for a given document", 1,
                  ForEachDocument(PrintDocument(tvapi::GetVersionsFromDocumentId))));
  group->Add(Leaf(rt, "assets [docid]", "List available assets for a given document", 1,
                  ForEachDocument(PrintDocument(tvapi::GetAssetsFromDocumentId))));
  group->Add(Leaf(rt, "related [docid]", "Get all document ids related to a given parent doc id", 1,
                  ForEachDocument(RunRelated)));
  auto& asset = group->Add(Leaf(rt, "asset [docid] [assetid]", "Get asset from a known document by ID", 2, ForEachDocument(RunAsset)));
  BoolFlag(asset, "base64", "Output in base64 format", true);
  BoolFlag(asset, "binary", "Output in binary format", true);
  StringFlag(asset, "file", "Output to file");
  return group;
}

}  // namespace cmd
