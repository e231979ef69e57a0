# Answers that pages hear later, through a function they handed over or an event: many in a row,
# each heard once and in order, whichever road carries it.
dz_page_test(stream_calls stream-calls.html)
dz_page_test(stream_events stream-events.html)
