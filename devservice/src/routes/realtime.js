// The live event stream. The shared dispatcher hands the response to the event hub once the
// caller is authenticated; the route only makes the path known.


export function register({ route }, {  }) {
  route('GET', '/realtime/events', () => null);
}
