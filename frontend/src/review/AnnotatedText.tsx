export { AnnotatedText, type AnnotatedTextProps } from "./AnnotatedTextView";
