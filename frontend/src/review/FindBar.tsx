export { SearchBar, type SearchBarProps } from "./SearchBarView";
