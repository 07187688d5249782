/*
 * Turns search criteria into the portal's JSON query, posts it, and reads back the ids of the
 * documents found. A search takes two calls: Search, or a SearchBy function that ends in it, posts
 * a query and gives the search id as the outcome's text; GetDocumentIdsFromSearchId then takes
 * that id and fills the outcome's ids. Queries grow by repeated json::Set calls, whose order
 * decides the order of members in the document.
 */
#include "tvapi/search.h"

#include "json/json.h"

namespace tvapi {
namespace {

// A criterion key and the member it fills in the elements of its array.
struct Member {
  const char* key;
  const char* member;
};

// WritePaired goes through a table from top to bottom, so the row order here, not the map's key
// order, decides the member order in an element.
constexpr Member kAddressMembers[] = {
    {"address", "address1"}, {"city", "city"}, {"state", "state"}, {"zip", "zip_code"}};
constexpr Member kRecordingMembers[] = {
    {"instrumentNumber", "instrumentNumber"}, {"instrumentType", "instrumentType"},
    {"book", "book"},
    {"page", "page"},
    {"bookType", "bookType"},
    {"dateFrom", "dateFrom"},
    {"dateTo", "dateTo"},
    {"fileNumber", "fileNumber"},
    {"caseNumber", "caseNumber"}};
constexpr Member kPartyMembers[] = {{"grantor", "grantorName"}, {"grantee", "granteeName"}};

// The texts of a criterion; null when the key is absent or has none.
const std::vector<std::string>* Texts(const Criteria& criteria, const char* key) {
  // A key with an empty list counts as absent, so a non-null result has at least one text and
  // limit->front() is valid. A list holding one empty text still counts as a value. The pointer
  // refers into `criteria`.
  auto it = criteria.find(key);
  if (it == criteria.end() || it->second.empty()) return nullptr;
  return &it->second;
}

// Writes the i-th text of each key into element i of the array, so that values pair by position.
void WritePaired(const Criteria& criteria, std::string_view array, const auto& members, std::string* query) {
  for (const Member& m : members) {
    const auto* texts = Texts(criteria, m.key);
    if (texts == nullptr) continue;
    for (size_t i = 0; i < texts->size(); ++i) {
      // With city AUSTIN, DALLAS and zip 78701 the paths under queryParams are addresses.0.city,
      // addresses.1.city and addresses.0.zip_code, so element 1 has a city and no zip.
      std::string path = "queryParams." + std::string(array) + "." + std::to_string(i) + "." + m.member;
      *query = json::Set(*query, path, json::Value::Text((*texts)[i]));
    }
  }
}

}  // namespace

std::string BuildSearchQuery(const Criteria& criteria) {
  std::string query = json::Set("", "queryParams.excludeRelatedDocuments", json::Value::Int(1));
  if (const auto* limit = Texts(criteria, "limit")) {
    // Only the first text is used, and it stays a JSON string: "2000", not 2000.
    query = json::Set(query, "customLimit", json::Value::Text(limit->front()));
  }
  if (const auto* tags = Texts(criteria, "tag")) {
    query = json::Set(query, "queryParams.tags", json::Value::Strings(*tags));
  }
  WritePaired(criteria, "addresses", kAddressMembers, &query);
  WritePaired(criteria, "recordingInfos", kRecordingMembers, &query);
  WritePaired(criteria, "parties", kPartyMembers, &query);
  if (const auto* additions = Texts(criteria, "addition")) {
    for (const std::string& a : *additions) {
      // The index -1 appends, so each addition gets an element of its own.
      query = json::Set(query, "queryParams.subdivisions.-1.addition", json::Value::Text(a));
    }
  }
  return json::Indent(query);
}

Outcome Search(const Session& session, std::string_view query, std::ostream& report) {
  Call call = PortalCall(session, "POST", "/document-groups/{documentGroupId}/searches/");
  call.body = std::string(query);
  // Calls the session directly because the free Send would put the transport's lines on the
  // diagnostics stream instead of `report`.
  const net::Response response = session.Send(ToRequest(session, call), report);
  // The id is read whatever the status, while ok() follows the status alone, so an ok outcome can
  // still have an empty id.
  return Conclude(response, json::Get(response.body, "id").String());
}

Outcome GetDocumentIdsFromSearchId(const Session& session, std::string_view search_id) {
  net::Request r = ToRequest(session, PortalCall(session, "GET", "/document-groups/{documentGroupId}/searches/{searchId}/document-ids/",
                                                 {{"searchId", std::string(search_id)}}));
  // Without a Content-Type the client sends no Accept either.
  std::erase_if(r.headers, [](const auto& h) { return h.first == "Content-Type"; });
  const net::Response res = session.Send(r);
  Outcome outcome = Conclude(res, "");
  // An answer that fails one of these checks leaves ids empty without setting a problem, so empty
  // ids in an ok outcome mean either no documents or no readable list.
  const bool decodable = outcome.ok() && res.status != 204 && net::IsJsonContentType(res.content_type) &&
                         json::Valid(res.body);
  if (!decodable) return outcome;
  json::Result list = json::Parse(res.body);
  if (!list.Exists() || list.kind() != json::Kind::kArray) return outcome;
  list.ForEach([&](std::string_view, const json::Result& id) {
    outcome.ids.push_back(id.String());
    return true;
  });
  return outcome;
}

Outcome SearchByTag(const Session& session, const std::vector<std::string>& tags, std::ostream& report) {
  std::string query = json::Set("", "queryParams.tags", json::Value::Strings(tags));
  query = json::Set(query, "queryParams.excludeRelatedDocuments", json::Value::Int(1));
  return Search(session, query, report);
}

Outcome SearchByInstruments(const Session& session, const std::vector<RelatedInstrument>& instruments,
                            std::ostream& report) {
  std::string query = json::Set("", "queryParams.excludeRelatedDocuments", json::Value::Int(1));
  for (const RelatedInstrument& in : instruments) {
    // Both members go into one object before it is appended; setting them one by one at index -1
    // would give two elements. EncodeString supplies the quotes, and Raw inserts the text as JSON
    // rather than as a string.
    std::string record = "{\"instrumentNumber\":" + json::EncodeString(in.InstrumentNumber) +
                         ",\"instrumentType\":" + json::EncodeString(in.InstrumentType) + "}";
    query = json::Set(query, "queryParams.recordingInfos.-1", json::Value::Raw(record));
  }
  return Search(session, query, report);
}

Outcome SearchByBookPage(const Session& session, std::string_view book, std::string_view page, std::ostream& report) {
  std::string query = json::Set("", "queryParams.recordingInfos.0.book", json::Value::Text(book));
  // Index 0 again, so that the page joins the book in one element.
  query = json::Set(query, "queryParams.recordingInfos.0.page", json::Value::Text(page));
  query = json::Set(query, "queryParams.excludeRelatedDocuments", json::Value::Int(1));
  return Search(session, query, report);
}

Outcome SearchByInstrumentType(const Session& session, std::string_view instrument_type, std::ostream& report) {
  std::string query = json::Set("", "queryParams.recordingInfos.0.instrumentType", json::Value::Text(instrument_type));
  query = json::Set(query, "queryParams.excludeRelatedDocuments", json::Value::Int(1));
  return Search(session, query, report);
}

}  // namespace tvapi
