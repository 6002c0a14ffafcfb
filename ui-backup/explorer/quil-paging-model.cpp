#include "ui-backup/explorer/quil-paging-model.h"

#include <cstdint>
#include <limits>

QuilPagingModel::QuilPagingModel(int page_size, QObject* parent) : QObject(parent), page_size_(page_size) {}

int QuilPagingModel::pageCount() const {
  if (total_count_ < 1 || page_size_ < 1) return 0;
  return total_count_ / page_size_ + (total_count_ % page_size_ != 0 ? 1 : 0);
}

int QuilPagingModel::offset() const {
  if (current_page_ < 1 || page_size_ < 1) return 0;
  // A page far beyond the listing (a stored page the bar never offers)
  // must not wrap round to a negative offset.
  const int64_t first = (static_cast<int64_t>(current_page_) - 1) * page_size_;
  return first > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max() : static_cast<int>(first);
}
