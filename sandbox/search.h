// Matching recorded documents against the criteria of a search query document.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sandbox {

// The criteria of one query document, read once and matched against many documents.
// Within each criteria array (addresses, recordingInfos, parties, subdivisions) any element
// may match; every array given, and the tag list, must match.
class SearchQuery {
 public:
  // Reads the query document; false and a reason when it is not a JSON object with an object
  // `queryParams`.
  bool Parse(std::string_view query, std::string* error);
  // Whether the document content (the `json` of a document) with these tags matches.
  bool Matches(std::string_view content, const std::vector<std::string>& tags) const;
  // The cap on the number of results from `customLimit`; 0 when there is none.
  int64_t limit() const { return limit_; }

 private:
  // One element of a criteria array: member name and wanted text, empty texts left out.
  using Element = std::vector<std::pair<std::string, std::string>>;
  std::vector<std::string> tags_;
  std::vector<Element> addresses_, recording_infos_, parties_, subdivisions_;
  bool has_addresses_ = false, has_recording_infos_ = false, has_parties_ = false,
       has_subdivisions_ = false;
  int64_t limit_ = 0;
};

// A date as YYYY-MM-DD, from that form or MM/DD/YYYY; "" when the text is neither.
std::string NormalizeDate(std::string_view text);

}  // namespace sandbox
