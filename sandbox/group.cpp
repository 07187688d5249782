// The document group itself and the orders of its companies.
#include "resource.h"

namespace sandbox {
namespace {

// Takes the first row without checking for one, so the group must exist before this handler runs.
Reply GroupInfo(Call& call) {
  auto row =
      call.db.Rows("SELECT id, name, county, state, created_at FROM document_groups WHERE id = ?", {call.group})[0];
  // A table name cannot be a bound parameter, so it is joined into the SQL; pass only fixed names,
  // as the calls below do.
  auto count = [&](std::string_view table) {
    return std::stoll(
        call.db.Scalar("SELECT count(*) FROM " + std::string(table) + " WHERE document_group_id = ?", {call.group}));
  };
  return JsonReply(200, Obj()
                            .Text("id", row[0])
                            .Text("name", row[1])
                            .Text("county", row[2])
                            .Text("state", row[3])
                            .Int("documentCount", count("documents"))
                            .Int("batchCount", count("batches"))
                            .Int("autocompleteCount", count("autocompletes"))
                            .Int("landValidationCount", count("land_validations"))
                            .Text("createdAt", row[4])
                            .str());
}

// Scalar gives "" when no row matches, so a non-empty id means the company exists. The group plays
// no part in this check.
bool CompanyExists(Call& call, const std::string& company) {
  return !call.db.Scalar("SELECT id FROM companies WHERE id = ?", {company}).empty();
}

// An unknown company is a 404, but a known one without orders in this group gets an empty array.
// Stored order json is joined unchanged, in `seq` order.
Reply ListOrders(Call& call) {
  const std::string& company = call.ids[0];
  if (!CompanyExists(call, company)) return Error(404, "company " + company + " not found");
  std::vector<std::string> orders;
  for (const Row& row : call.db.Rows("SELECT json FROM orders WHERE company_id = ? AND "
                                     "document_group_id = ? ORDER BY seq",
                                     {company, call.group})) {
    orders.push_back(row[0]);
  }
  return JsonReply(200, JoinArray(orders));
}

Reply GetOrder(Call& call) {
  const std::string &company = call.ids[0], &order = call.ids[1];
  if (!CompanyExists(call, company)) return Error(404, "company " + company + " not found");
  // All three conditions must hold, so an order of another company or group is reported as not
  // found. An empty string stands for no row here.
  std::string j = call.db.Scalar("SELECT json FROM orders WHERE id = ? AND company_id = ? AND document_group_id = ?",
                                 {order, company, call.group});
  return j.empty() ? Error(404, "order " + order + " not found") : JsonReply(200, j);
}

}  // namespace

// For the order routes ids[0] is the company and ids[1] the order.
const std::vector<Route>& GroupRoutes() {
  static const std::vector<Route> kRoutes = {
      {"GET", "/indexing/document-groups/:group", GroupInfo},
      {"GET", "/indexing/document-groups/:group/companies/:id/orders", ListOrders},
      {"GET", "/indexing/document-groups/:group/companies/:id/orders/:order", GetOrder},
  };
  return kRoutes;
}

}  // namespace sandbox
