// The document group's own record and the configured company's orders on the indexing service.
#pragma once

#include <string_view>

#include "tvapi/service.h"

namespace tvapi {

Outcome GetDocumentGroupInfo(const Session& session);
Outcome GetOrders(const Session& session, std::string_view company_id);
Outcome OrderInfo(const Session& session, std::string_view company_id, std::string_view order_id);

}  // namespace tvapi
