// Restaurant–centre conversations of orders: one per order, with its messages and the
// number the centre has not read yet. The unread summary of a user is drawn from the same
// conversations that the user's conversation list shows, so the two always agree.

const CLOSED = new Set(['DELIVERED', 'CANCELLED']);

function restaurantMessage(state, order, id, body, createdAt) {
  const restaurant = state.restaurants.find((r) => r.id === order.restaurantId);
  return {
    id, orderId: order.id, body, channel: 'RESTAURANT_CENTER', senderUserId: `usr_${order.restaurantId}`,
    senderRole: 'RESTAURANT_STAFF', senderName: restaurant?.name ?? 'Restoran', createdAt,
  };
}

// Every conversation by order id. The first use opens the day's conversations: three open
// orders of Kadıköy (two of them unread) and one unread of every other centre.
export function orderConversations(state) {
  if (!state.orderConversations) {
    state.orderConversations = {};
    for (const center of state.centers) {
      const kadikoy = center.id === 'cnt_kadikoy';
      const open = state.orders.filter((o) => o.centerId === center.id && !CLOSED.has(o.status)).slice(0, kadikoy ? 3 : 1);
      open.forEach((o, i) => {
        const at = new Date(Date.parse(o.createdAt) + 300000).toISOString();
        const body = i === 0 ? 'Paket hazır, kurye ne zaman gelir?' : 'Müşteri adresi eksik görünüyor.';
        state.orderConversations[o.id] = {
          orderId: o.id, centerId: o.centerId, unreadMessageCount: i < 2 ? 1 : 0,
          messages: [restaurantMessage(state, o, `omsg_${o.id}_1`, body, at)],
        };
      });
    }
  }
  return state.orderConversations;
}

export function conversationOf(state, order) {
  return (orderConversations(state)[order.id] ??= { orderId: order.id, centerId: order.centerId, unreadMessageCount: 0, messages: [] });
}

// The conversations a user's list shows, once they hold a message: every one for a global
// administrator, else those of the orders of the user's centre.
export function visibleConversations(state, user, isAdmin) {
  const rows = [];
  for (const conv of Object.values(orderConversations(state))) {
    const order = state.orders.find((o) => o.id === conv.orderId);
    if (order && (isAdmin(user) || order.centerId === user.centerId) && conv.messages.length) rows.push({ order, conv });
  }
  return rows;
}

// The unread summary: the unread messages of the conversations the user's list shows.
export function unreadFor(state, user, isAdmin) {
  return visibleConversations(state, user, isAdmin).reduce((n, { conv }) => n + (Number(conv.unreadMessageCount) || 0), 0);
}

// A message the restaurant writes into an order's conversation; the centre has not read it.
export function addRestaurantMessage(state, order, id, body, createdAt) {
  const conv = conversationOf(state, order);
  const message = restaurantMessage(state, order, id, body, createdAt);
  conv.messages.push(message);
  conv.unreadMessageCount = (Number(conv.unreadMessageCount) || 0) + 1;
  return message;
}
