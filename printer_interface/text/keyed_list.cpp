// The keyed list (see keyed_list.h). Nodes and the list head are global
// blocks, so that the allocation seams reach them.
#include "printer_interface/text/keyed_list.h"

#include "platform/win/base/win_memory.h"

namespace {

// GPTR returns zeroed memory, so `next` is null until the caller links the node in. Raising the
// count is also left to the caller, once this has succeeded.
KeyedListNode* NewNode(uint64_t key, uint64_t subkey, void* data) {
  auto* node = static_cast<KeyedListNode*>(GlobalAlloc(GPTR, sizeof(KeyedListNode)));
  if (node == nullptr) return nullptr;
  node->key = key;
  node->subkey = subkey;
  node->data = data;
  return node;
}

// The node of that insertion index, and the one before it in the chain.
KeyedListNode* NodeAt(KeyedList* list, int index, KeyedListNode** previous) {
  *previous = nullptr;
  if (list == nullptr || index < 0 || index >= list->count) return nullptr;
  KeyedListNode* node = list->first;
  // The chain runs newest first, so index i lies count - 1 - i steps from the front: of 4
  // elements, index 3 is reached in 0 steps and index 0 in 3.
  for (int position = list->count - 1 - index; node && position > 0; --position) {
    *previous = node;
    node = node->next;
  }
  return node;
}

}  // namespace

// The zeroed block already is a valid empty list: count 0 and no first node.
KeyedList* CreateKeyedList() { return static_cast<KeyedList*>(GlobalAlloc(GPTR, sizeof(KeyedList))); }

// Equal keys are not merged: the newer node hides the older one from searches until it is removed.
// Null data is refused because the lookups and the walk return null for "nothing there".
int KeyedListPush(KeyedList* list, uint64_t key, uint64_t subkey, void* data) {
  if (list == nullptr || data == nullptr) return 0;
  KeyedListNode* node = NewNode(key, subkey, data);
  if (node == nullptr) return 0;
  node->next = list->first;
  list->first = node;
  ++list->count;
  return 1;
}

KeyedListNode* KeyedListFindNode(KeyedList* list, uint64_t key, uint64_t subkey, KeyedListNode** previous) {
  KeyedListNode* before = nullptr;
  for (KeyedListNode* node = list ? list->first : nullptr; node; node = node->next) {
    if (node->key == key && (subkey == kAnySubkey || node->subkey == subkey)) {
      if (previous) *previous = before;
      return node;
    }
    before = node;
  }
  if (previous) *previous = nullptr;
  return nullptr;
}

void* KeyedListFindData(KeyedList* list, uint64_t key, uint64_t subkey) {
  KeyedListNode* node = KeyedListFindNode(list, key, subkey, nullptr);
  return node ? node->data : nullptr;
}

namespace {

// `previous` must be the node directly before, and null only when `node` is the first; otherwise
// the head would drop every node in between. The data is left to its owner.
void Unlink(KeyedList* list, KeyedListNode* node, KeyedListNode* previous) {
  if (previous) previous->next = node->next;
  else list->first = node->next;
  --list->count;
  GlobalFree(node);
}

}  // namespace

// Removes one match only, the newest. Its data pointer goes with the node, so a caller that must
// free the data fetches it beforehand.
int KeyedListRemove(KeyedList* list, uint64_t key, uint64_t subkey) {
  KeyedListNode* previous = nullptr;
  KeyedListNode* node = KeyedListFindNode(list, key, subkey, &previous);
  if (node == nullptr) return 0;
  Unlink(list, node, previous);
  return 1;
}

// The following node is handed out in advance, so the current one may be removed before the walk
// goes on; the node held in `next` must not be. Null data ends the walk.
void* KeyedListFirst(KeyedList* list, KeyedListNode** next) {
  KeyedListNode* node = list ? list->first : nullptr;
  if (next) *next = node ? node->next : nullptr;
  return node ? node->data : nullptr;
}

void* KeyedListNext(KeyedListNode* node, KeyedListNode** next) {
  if (next) *next = node ? node->next : nullptr;
  return node ? node->data : nullptr;
}

void* KeyedListAt(KeyedList* list, int index) {
  KeyedListNode* previous = nullptr;
  KeyedListNode* node = NodeAt(list, index, &previous);
  return node ? node->data : nullptr;
}

int KeyedListRemoveAt(KeyedList* list, int index) {
  KeyedListNode* previous = nullptr;
  KeyedListNode* node = NodeAt(list, index, &previous);
  if (node == nullptr) return 0;
  Unlink(list, node, previous);
  return 1;
}

// With A, B, C at 0, 1, 2 the chain is C B A. Inserting X at 1 finds B and gives C B X A: A stays
// 0, X is 1, B is 2, C is 3. An index equal to the count is refused; KeyedListPush adds there.
int KeyedListInsertAt(KeyedList* list, int index, uint64_t key, uint64_t subkey, void* data) {
  KeyedListNode* previous = nullptr;
  KeyedListNode* holder = NodeAt(list, index, &previous);
  if (holder == nullptr || data == nullptr) return 0;
  KeyedListNode* node = NewNode(key, subkey, data);
  if (node == nullptr) return 0;
  // The chain runs newest first: the new node goes just behind the element
  // that held the index, which becomes one newer than it.
  node->next = holder->next;
  holder->next = node;
  ++list->count;
  return 1;
}

int FreeKeyedList(KeyedList** list) {
  if (list == nullptr || *list == nullptr) return 1;
  for (KeyedListNode* node = (*list)->first; node;) {
    // The link has to be read before its node is freed.
    KeyedListNode* next = node->next;
    GlobalFree(node);
    node = next;
  }
  GlobalFree(*list);
  *list = nullptr;
  return 1;
}
