/** The text of a failure as the user reads it: an Error's message, anything else as text. */
export const errorText = (error: unknown) => (error instanceof Error ? error.message : String(error));
